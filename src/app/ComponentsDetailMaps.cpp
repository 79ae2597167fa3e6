// The four detail maps of the Track Components dialog.

#include "app/ComponentsDlg.h"

void COrmelComponentsDlg::LoadDetailMap(int) {}

void COrmelComponentsDlg::ClearDetailMap(int) {}

void COrmelComponentsDlg::UpdateDetailMapLabels() {}
