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
    // The edit-mode marks project through the renderer's camera.
    DrawEditOverlays(&painter);
    // Objects, boxes and courses through the view's own camera, as the frame places them.
    SetupSoftwareCamera();
    matrixStack.PushTranslate(cameraCellX * 64 - cameraX, cameraCellY * 64 - cameraY, -cameraAltitude, false);
    DrawObjectAndBoxOverlays(&painter);
    DrawLightGuides(&painter);
    DrawCourseOverlay(&painter);
}
