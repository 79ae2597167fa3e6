#include "track/TrackModel.h"

void CTrackModel::Reset(std::string_view name)
{
    name_ = std::string(name.substr(0, std::min<std::size_t>(name.size(), kNameCapacity - 1)));
    file_.reset();
    vertices_.clear();
    facets_.clear();
    animationNames_.clear();
    warning_.clear();
}

const ModelVertex* CTrackModel::GetVertex(int n) const
{
    return n >= 0 && n < GetVertexCount() ? &vertices_[static_cast<std::size_t>(n)] : nullptr;
}

const ModelFacet* CTrackModel::GetFacet(int n) const
{
    return n >= 0 && n < GetFacetCount() ? &facets_[static_cast<std::size_t>(n)] : nullptr;
}
