// The overlays the software frame paints after it is on the screen, drawn
// instead inside the OpenGL frame's overlay bracket.

#include "gl/OpenGLTerrainRenderer.h"
#include "view/GLOverlayPainter.h"
#include "view/OrmelView.h"

void COrmelView::DrawOverlaysThroughOpenGL()
{
    if (!UsingOpenGL() || !renderer.IsOverlayOn())
        return;
    GLOverlayPainter painter(renderer);
    // Everything here projects through the renderer's camera, as the frame
    // under it was drawn.
    DrawEditOverlays(&painter);
    DrawObjectAndBoxOverlays(&painter);
    DrawLightGuides(&painter);
    DrawCourseOverlay(&painter);
    DrawWallLabels();
}
