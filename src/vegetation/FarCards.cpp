#include "vegetation/FarCards.h"

int MakeFarCards(CTrackPOD&, CVegetation&, const FarCardFolders&, const FarCardFolderPicker&,
                 std::string& report, const FarCardProgress&, const std::atomic<bool>*)
{
    report = "Far cards were not made.";
    return 0;
}
