#include "app/program/ProgramBinding.h"

#include "app/contacts/search/SearchDlgs.h"
#include "app/program/MediaServices.h"
#include "app/session/ChatHost.h"
#include "app/session/Neighbours.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"

namespace program {
namespace {
Session* g_bound = nullptr;
}  // namespace

void BindMainWindow(CMurmoraDlg* dlg, Session* session) {
  // The session bound before may be gone already: it is not touched.
  g_bound = session;
  neighbours::SetMainWindow(dlg);
  // The chat windows ask the session.
  neighbours::SetChatHost(session);
  if (!session) return;
  // The number search waits for its vCard (of its number) in the search
  // dialogs' state.
  search::SearchState& search = ProgramSearchHost().State();
  session->SetSearchVcardFlag(&search.vcardPending, &search.criteria.number);
  session->SetMedia([session](const std::string& user) { shell::StartMediaLibraries(session, user); },
                    [] { shell::StopMediaLibraries(); });
}

Session* BoundSession() { return g_bound; }

}  // namespace program
