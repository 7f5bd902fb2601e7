// The windows of this folder handed to the shell in one call, made by the
// program at start-up: the search dialogs and their results, the add- and
// delete-contact dialogs and the contact card.
#pragma once

void RegisterSearchFolder();
