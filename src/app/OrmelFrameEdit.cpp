// The Edit menu: Undo, Copy and Paste, and Cut, which only keys reach, each
// passing on to the current edit mode's tool in the view; and Adjust Terrain
// Heights; the heightmap and terrain bitmap commands.

#include "app/OrmelFrame.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

void COrmelFrame::BuildEditMenu()
{
    QMenu* edit = menuBar()->addMenu("&Edit");
    QAction* undo = router.Action(57643, "&Undo\tCtrl+Z", "\nUndo");
    undo->setShortcuts({QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")});
    edit->addAction(undo);
    edit->addSeparator();
    QAction* copy = router.Action(57634, "&Copy\tCtrl+C", "\nCopy");
    copy->setShortcuts({QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")});
    edit->addAction(copy);
    QAction* paste = router.Action(57637, "&Paste\tCtrl+V", "\nPaste");
    paste->setShortcuts({QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
    edit->addAction(paste);
    edit->addSeparator();
    edit->addAction(router.Action(32803, "Adjust Terrain &Heights..."));
    edit->addAction(router.Action(32791, "Track C&omponents...",
                                  "Edit the track's names, pictures, music and settings\nTrack Components"));
    edit->addSeparator();
    edit->addAction(router.Action(33208, "&Import Heightmap (.RAW/.PNG/.TGA)..."));
    edit->addAction(router.Action(33209, "&Export Heightmap..."));
    edit->addAction(router.Action(32799, "Copy &Terrain as Bitmap"));
    edit->addAction(router.Action(32800, "Paste Terrain &Bitmap"));
    edit->addSeparator();
    edit->addAction(router.Action(32832, "E&xtract Models and Art"));
    // Cut is no menu item; its keys still reach the command, which stays disabled.
    QAction* cut = router.Action(57635);
    cut->setShortcuts({QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
    addAction(cut);
}
