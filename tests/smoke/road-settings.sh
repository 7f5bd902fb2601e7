#!/usr/bin/env bash
# The settings dialog in the real program:
#   road-settings.sh BIN_DIR UI_SAMPLES_DIR
# logs in, clicks "设置" at the main window's bottom right: the settings
# dialog opens; "设置" again brings that one forward, no second dialog
# opens. The service then goes away: the settings end with the session and
# the lost connection is told; after the next login, "退出" from the main
# menu while the settings are open again, and "是": the settings dialog goes
# with zavi, which ends with status 0 and leaves nothing behind.
#
# Where to click (pixels from the main window's top left; negative from
# the far edge):
#   SMOKE_SETTINGS_X, _Y   the button "设置"
set -euo pipefail
. "$(dirname "$0")/lib.sh"
settings_x=${SMOKE_SETTINGS_X:--28}
settings_y=${SMOKE_SETTINGS_Y:--20}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login
sleep 2
find_window || fail "no main window after the login"
main=$window

# zavi's visible windows named like the settings dialog ("设置").
settings_windows() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$zavi_pid" 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "设置" ] && echo "$w"
  done
  return 0
}
settings_open() { [ -n "$(settings_windows)" ] || zavi_gone; }

xdotool windowactivate --sync "$main" 2>/dev/null || true
click_at "$settings_x" "$settings_y"
wait_for 100 settings_open || true
zavi_gone && fail "zavi ended when the settings opened"
[ -n "$(settings_windows)" ] || fail "\"设置\" opened no settings dialog"
first=$(settings_windows)
sleep 1
grab road-settings-open || true

# "设置" again: the same dialog, no second one.
window=$main
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowraise "$main"
sleep 0.5
click_at "$settings_x" "$settings_y"
sleep 2
zavi_gone && fail "zavi ended when the settings were asked again"
[ "$(settings_windows | wc -l)" -eq 1 ] || fail "a second settings dialog opened: $(settings_windows | tr '\n' ' ')"
[ "$(settings_windows)" = "$first" ] || fail "the settings dialog was replaced"
grab road-settings-again || true

# The service goes while the settings are open: the dialog ends with the
# session, the box tells the lost connection, and the same zavi logs in
# again.
smoke_lose_service settings_windows "the settings dialog" road-settings-lost
smoke_login
sleep 2
xdotool windowactivate --sync "$main" 2>/dev/null || true
click_at "$settings_x" "$settings_y"
wait_for 100 settings_open || true
[ -n "$(settings_windows)" ] || fail "\"设置\" opened no settings dialog after the new login"

# "退出" with the settings open: the box, then "是"; the program ends.
xdotool windowraise "$main" 2>/dev/null || true
smoke_exit
echo "road settings: \"设置\" twice showed one dialog; a lost connection ended it; quitting with it open ended zavi"
