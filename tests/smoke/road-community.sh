#!/usr/bin/env bash
# The community tab in the real program:
#   road-community.sh BIN_DIR UI_SAMPLES_DIR
# logs in as the demo user, finds in the development service's log that the
# community's home page was asked for and served once the location service
# was online, opens the main window's community tab, follows the page's
# "社区新闻" link, then the caption bar's 刷新 and 主页 buttons, and checks
# in the log that each page came from the service's content server; saves
# pictures of the tab, then ends zavi from its main menu.
#
# Where to click (pixels from the main window's top left):
#   SMOKE_COMMUNITY_TAB_X, _Y   the community tab (the third tab)
#   SMOKE_CMS_LINK_X, _Y        the home page's "社区新闻" link
#   SMOKE_CMS_REFRESH_X, _Y     the caption bar's 刷新 button
#   SMOKE_CMS_HOME_X, _Y        the caption bar's 主页 button
set -euo pipefail
. "$(dirname "$0")/lib.sh"
tab_x=${SMOKE_COMMUNITY_TAB_X:-20}
tab_y=${SMOKE_COMMUNITY_TAB_Y:-194}
link_x=${SMOKE_CMS_LINK_X:-65}
link_y=${SMOKE_CMS_LINK_Y:-221}
refresh_x=${SMOKE_CMS_REFRESH_X:-176}
refresh_y=${SMOKE_CMS_REFRESH_Y:-106}
home_x=${SMOKE_CMS_HOME_X:-201}
home_y=${SMOKE_CMS_HOME_Y:-106}

smoke_begin "$1" "$2"
smoke_start_zavi
smoke_login

# How often the service answered a content page with 200.
served() { grep -c "page $1 200" "$work/devservice.log" || true; }
# Waits until the page was served more than $2 times.
wait_served() {
  local page=$1 before=$2
  more() { [ "$(served "$page")" -gt "$before" ] || zavi_gone; }
  wait_for 100 more || true
  zavi_gone && fail "zavi ended while $page was asked for"
  [ "$(served "$page")" -gt "$before" ] || fail "the content server did not serve $page"
  return 0
}
# The tab's home comes once the location service is online.
wait_served community/home 0
find_window || fail "zavi's main window is gone"
news=$(served community/news)
# The tab, then the page's link. A click while the slide-ins of the login
# still come up can go astray (the tab stays on the contacts): both are
# clicked again until the link was followed.
for try in 1 2 3 4 5; do
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  click_at "$tab_x" "$tab_y"
  sleep 1
  [ "$try" = 1 ] && { grab smoke-zavi-community-home || fail "no picture of the display"; }
  click_at "$link_x" "$link_y"
  followed() { [ "$(served community/news)" -gt "$news" ] || zavi_gone; }
  wait_for 30 followed && break
  zavi_gone && fail "zavi ended while community/news was asked for"
done
wait_served community/news "$news"
news=$(served community/news)
sleep 0.5
click_at "$refresh_x" "$refresh_y"
wait_served community/news "$news"
sleep 0.5
grab smoke-zavi-community-news || true
home=$(served community/home)
click_at "$home_x" "$home_y"
wait_served community/home "$home"
if grep "page " "$work/devservice.log" | grep -v " 200$" >/dev/null; then
  fail "a content page was refused: $(grep "page " "$work/devservice.log" | grep -v " 200$" | head -1)"
fi

smoke_exit
echo "smoke: the community tab showed the service's community home, a link, 刷新 and 主页 from the content server"
