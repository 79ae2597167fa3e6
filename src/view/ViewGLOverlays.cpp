// The edit overlays the software frame paints after it is on the screen,
// drawn instead inside the OpenGL frame's overlay bracket.

#include "gl/OpenGLTerrainRenderer.h"
#include "view/GLOverlayCanvas.h"
#include "view/OrmelView.h"

void COrmelView::DrawOverlaysThroughOpenGL()
{
    if (!UsingOpenGL() || !renderer.IsOverlayOn())
        return;
    // The overlays project through the view's own camera, as the frame does.
    SetupSoftwareCamera();
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    GLOverlayCanvas canvas(renderer);
    DrawObjectAndBoxOverlays(&canvas);
    GLOverlayPainter courseOverlay(renderer);
    DrawLightGuides(&courseOverlay);
    DrawCourseOverlay(&courseOverlay);
}
