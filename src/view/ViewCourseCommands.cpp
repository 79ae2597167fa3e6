// The Course popup's commands: insert, delete, reverse, speed limit, generate
// from the main course and delete all segments. What they do to the track is
// in track/CourseEdit; the view gives the course, the anchor and the pick.

#include "app/OrmelDoc.h"
#include "platform/CrtRand.h"
#include "platform/WinCodes.h"
#include "platform/ui/Modal.h"
#include "view/CourseSpeedDlg.h"
#include "view/OrmelView.h"

CourseList* COrmelView::CurrentCourseList()
{
    return GetCourse(document.track, currentCourse);
}

void COrmelView::FinishCourseEdit()
{
    document.SetModifiedFlag();
    UpdateMapBuffer();
    overviewRequested = 1;
    ReDisplay();
}

void COrmelView::OnInsertSegment()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    CourseList* course = GetOrMakeCourse(track, currentCourse);
    if (!course)
        return;
    if (course->GetCount() > 0) {
        if (InsertSegmentAtAnchor(*course, hoveredCourseAnchor) < 0)
            return;
    } else {
        if (!coursePick)
            return;
        int32_t x = 0, z = 0, height = 0;
        CoursePointFromPick(*coursePick, cameraCellX, cameraCellY, track.IsVersion6Track(), x, z, height);
        InsertFirstSegment(track, currentCourse, x, z, height);
    }
    FinishCourseEdit();
}

void COrmelView::OnDeleteSegment()
{
    CourseList* course = CurrentCourseList();
    if (ViewOnlyMode() || !course || !DeleteSegmentAtAnchor(*course, hoveredCourseAnchor))
        return;
    FinishCourseEdit();
}

void COrmelView::OnReverseSegment()
{
    CourseList* course = CurrentCourseList();
    if (ViewOnlyMode() || !course || !ReverseSegmentAtAnchor(*course, hoveredCourseAnchor))
        return;
    FinishCourseEdit();
}

void COrmelView::OnSpeedLimit()
{
    CourseList* course = CurrentCourseList();
    const CourseSegment* segment =
        course && hoveredCourseAnchor >= 0 ? course->GetSegment(hoveredCourseAnchor / 2) : nullptr;
    if (ViewOnlyMode() || !segment)
        return;
    CCourseSpeedDlg dialog(this);
    dialog.value = SpeedLimitForDialog(*segment);
    dialog.applyToAll = false;
    const uint32_t shown = dialog.value;
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    // An unchanged value keeps what is stored (an odd limit stays odd); with
    // Apply to All the others take the stored limit as it is.
    const bool changed = dialog.value != shown;
    if (!changed && !dialog.applyToAll)
        return;
    const int32_t limit = changed ? SpeedLimitFromDialog(dialog.value) : segment->cSpeedLimit;
    ApplySpeedLimit(document.track, currentCourse, hoveredCourseAnchor / 2, limit, dialog.applyToAll);
    document.SetModifiedFlag();
}

void COrmelView::OnGenerateFromMain()
{
    if (ViewOnlyMode())
        return;
    const auto next = courseRandom ? courseRandom : std::function<int()>(&platform::Rand);
    if (!GenerateFromMain(document.track, currentCourse, next))
        return;
    document.SetModifiedFlag();
    ReDisplay();
}

void COrmelView::OnDeleteAllSegments()
{
    if (ViewOnlyMode() || !DeleteAllSegments(document.track, currentCourse))
        return;
    FinishCourseEdit();
}
