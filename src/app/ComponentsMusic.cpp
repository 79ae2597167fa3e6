// The music, backdrop and arena settings of the Track Components dialog.

#include "app/ComponentsDlg.h"

void COrmelComponentsDlg::LoadMusic() {}

void COrmelComponentsDlg::SaveMusic() {}

void COrmelComponentsDlg::ChooseStockMusic() {}

void COrmelComponentsDlg::LoadBackdrop() {}

void COrmelComponentsDlg::EditArenaSettings() {}
