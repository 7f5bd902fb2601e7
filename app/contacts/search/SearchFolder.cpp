/*
 * Registers the search dialogs, contact dialogs and contact card in one call.
 */
#include "app/contacts/search/SearchFolder.h"

#include "app/contacts/search/ContactDlgs.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/contacts/search/UserInfoWnd.h"

void RegisterSearchFolder() {
  RegisterSearchWindows();
  RegisterContactDialogs();
  RegisterContactCard();
}
