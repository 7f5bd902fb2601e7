#include "app/program/ProgramBinding.h"

#include "app/program/MediaServices.h"
#include "app/session/Neighbours.h"
#include "app/shell/MurmoraDlg.h"

namespace program {

void BindMainWindow(CMurmoraDlg* dlg) {
  if (g_main_dialog && g_main_dialog != dlg) g_main_dialog->SetSessionMedia(nullptr, nullptr);
  g_main_dialog = dlg;
  neighbours::SetMainWindow(dlg);
  if (!dlg) return;
  dlg->SetSessionMedia([dlg](const std::string& user) { shell::StartMediaLibraries(dlg, user); },
                       [] { shell::StopMediaLibraries(); });
}

}  // namespace program
