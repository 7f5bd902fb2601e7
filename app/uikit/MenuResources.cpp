/*
 * Builds the program's menus from one static table and hands them to the window layer. Small
 * builder functions turn nested initialiser lists into item trees, each wrapped in a single
 * untitled popup. RegisterKitMenuResources walks the table once and registers every entry under
 * its resource id, while MenuResourceIds walks the same table to list those ids. A menu added to
 * the table therefore shows up in both without further changes.
 */
#include "app/uikit/MenuResources.h"

#include <map>
#include <mutex>

namespace {

// A grayed command carries MF_GRAYED alone. MF_STRING is zero, so it is still a text item.
MenuItemTemplate Cmd(UINT id, const char* text, bool grayed = false) {
  return MenuItemTemplate{grayed ? MF_GRAYED : MF_STRING, id, text, {}};
}

MenuItemTemplate Sep() { return MenuItemTemplate{MF_SEPARATOR, 0, "", {}}; }

// Takes the items by value and moves them in, so nested popups can be written inline. The id stays
// 0 because a popup opens its items and sends no command of its own.
MenuItemTemplate Popup(const char* text, std::vector<MenuItemTemplate> items) {
  return MenuItemTemplate{MF_POPUP, 0, text, std::move(items)};
}

// One popup as the whole resource (the owner opens it as the first submenu).
std::vector<MenuItemTemplate> Bar(std::vector<MenuItemTemplate> items) {
  return {Popup("", std::move(items))};
}

// The table is built on the first call, so it does not depend on the order in which static objects
// are initialised. The map keeps its keys sorted, which gives MenuResourceIds its ascending order.
// Give each new entry its own id: a repeated key would be dropped silently. Command numbers are
// unique only within a menu: 12784 renames a group in IDR_MENU_GROUP but refreshes the list in
// IDR_MENU_ROOMLIST, so a handler must know which menu was open.
const std::map<UINT, std::vector<MenuItemTemplate>>& Table() {
  static const std::map<UINT, std::vector<MenuItemTemplate>> table = {
      {IDR_MENU_TREE,
       Bar({Cmd(12776, "新建组"), Cmd(12778, "仅显示在线联系人"), Sep(), Cmd(12798, "清空选择")})},
      {IDR_MENU_CONTACT,
       Bar({Cmd(12780, "打开聊天窗口"), Cmd(12783, "打开多人聊天窗口"), Cmd(12779, "查看聊天记录"),
            Sep(), Cmd(12790, "查看好友资料"), Cmd(12788, "修改好友昵称"),
            Cmd(32804, "查看个人空间"), Cmd(32805, "查看位置"), Sep(), Cmd(12770, "删除好友"),
            Cmd(12789, "移动至黑名单")})},
      {IDR_MENU_GROUP,
       Bar({Cmd(12776, "新建组"), Cmd(12784, "重命名组"), Cmd(12786, "删除组"), Sep(),
            Cmd(12782, "给组内所有联系人发消息"), Sep(), Cmd(12778, "仅显示在线联系人")})},
      {IDR_MENU_STATUS,
       Bar({Cmd(12787, "上线"), Cmd(12793, "请勿打扰"), Cmd(32830, "隐身"), Sep(),
            Cmd(12792, "离开"), Cmd(12791, "脱机"), Sep(), Cmd(32806, "个人设置")})},
      {IDR_MENU_OPERATOR,
       Bar({Cmd(32791, "上线通知管理"), Cmd(32792, "封号/解封"), Cmd(32793, "敏感词过滤"),
            Cmd(32794, "依据Zavi号发消息"), Cmd(32797, "发送xml数据包")})},
      {IDR_MENU_EDIT,
       Bar({Cmd(57643, "撤消(&U)"), Sep(), Cmd(57635, "剪切(&C)"), Cmd(57634, "复制(&O)"),
            Cmd(57637, "粘贴(&P)"), Cmd(57632, "清除(&L)"), Sep(), Cmd(12800, "全选(&A)")})},
      {IDR_MENU_TRAY,
       Bar({Cmd(12781, "注销并用新帐号登录"), Sep(), Cmd(12783, "打开"), Cmd(12785, "退出")})},
      {IDR_MENU_SUBSCRIBE,
       Bar({Cmd(12795, "订阅"), Cmd(12796, "退订"), Sep(), Cmd(12799, "用户信息")})},
      {IDR_MENU_ROOMLIST, Bar({Cmd(12784, "刷新聊天列表"), Cmd(12785, "进入聊天室")})},
      {IDR_MENU_ROOMFORBID, Bar({Cmd(12787, "解禁"), Sep(), Cmd(12788, "用户信息")})},
      {IDR_MENU_STRANGER,
       Bar({Cmd(12790, "查看好友资料"), Cmd(12779, "查看聊天记录"), Cmd(12789, "添加到黑名单"),
            Cmd(32803, "移动到好友列表"), Cmd(12815, "从陌生人中删除")})},
      {IDR_MENU_ROOMADMIN,
       Bar({Cmd(12805, "授权发言", true), Cmd(12806, "禁止发言", true),
            Cmd(12807, "授权成员角色", true), Cmd(12808, "取消成员角色", true),
            Cmd(12809, "授权管理员角色", true), Cmd(12810, "取消管理员角色", true),
            Cmd(12811, "授权管理员权限", true), Cmd(12812, "取消管理员权限", true),
            Cmd(12813, "踢出聊天室", true), Cmd(12814, "禁止进入本聊天室(昵称)", true),
            Cmd(12786, "禁止进入本聊天室(Zavi号)")})},
      {IDR_MENU_MEMBERS,
       Bar({Cmd(12775, "悄悄话"), Cmd(12788, "用户资料"), Cmd(12779, "查看聊天记录")})},
      {IDR_MENU_MAIN,
       Bar({Cmd(32815, "修改位置"),
            Popup("社区", {Cmd(32822, "我的空间"), Cmd(32823, "Zavi首页"), Cmd(32824, "交友设置")}),
            Cmd(32817, "查找在线联系人"), Cmd(32818, "查看聊天记录"), Cmd(9004, "注销"),
            Popup("帮助", {Cmd(57670, "帮助"), Cmd(12778, "关于")}), Cmd(9006, "退出")})},
      {IDR_MENU_CAPTION,
       Bar({Cmd(ID_CAPTION_HOMEPAGE, "Zavi网站"), Cmd(ID_CAPTION_HELP, "帮助"),
            Cmd(ID_CAPTION_ABOUT, "关于"), Sep(), Cmd(ID_CAPTION_EXIT, "退出")})},
      {IDR_MENU_BROWSER,
       Bar({Cmd(32833, "后退"), Cmd(32837, "前进"), Cmd(32832, "主页"), Cmd(32834, "刷新"),
            Cmd(32835, "清空缓存")})},
      {IDR_MENU_BLACKLIST,
       Bar({Cmd(12790, "查看好友资料"), Cmd(12779, "查看聊天记录"), Cmd(12816, "从黑名单中删除"),
            Cmd(32799, "添加到好友列表")})},
      {IDR_MENU_ROOMMEMBER,
       Bar({Cmd(12775, "悄悄话"), Cmd(32826, "添加好友"), Cmd(32827, "屏蔽此人"),
            Cmd(32828, "取消屏蔽"), Sep(), Cmd(12813, "踢出聊天室"),
            Cmd(12786, "禁止进入本聊天室")})},
  };
  return table;
}

}  // namespace

void RegisterKitMenuResources() {
  // Concurrent callers wait here until the first one has finished, so on return the menus are
  // registered whoever did the work. If registration throws, the flag stays unset and the next
  // call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& [id, items] : Table()) RegisterMenuResource(int(id), items);
  });
}

std::vector<UINT> MenuResourceIds() {
  std::vector<UINT> ids;
  // Iterates the sorted map, so no separate sort is needed.
  for (const auto& [id, items] : Table()) ids.push_back(id);
  return ids;
}
