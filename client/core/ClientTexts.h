/*
 * Holds the client's user-visible texts as inline QString constants in namespace ClientTexts,
 * grouped by the window or stage that shows them. Because they are C++17 inline variables, every
 * file that includes this header shares one instance of each, with no separate definition file.
 * The strings are built once at static initialisation, so they must not be used from other static
 * initialisers in a way that depends on order.
 */
#pragma once

#include "common/Values.h"

#include <QString>
#include <QStringList>

// The client's own texts shared by the session and its windows.
namespace ClientTexts {

// ProductTitle is the one text here that is not in Chinese.
inline const QString ProductTitle = QStringLiteral("Velmora");

// Presence texts are those of common/Values.h (StateOnline, ...).

// Captions of message boxes.
inline const QString CaptionInfo = QStringLiteral("提示");
// Message-box captions are kept apart from the message bodies so that any body can be paired with
// any caption.
inline const QString CaptionWarning = QStringLiteral("警告");
inline const QString CaptionError = QStringLiteral("错误");

// Session.
inline const QString NotLoggedIn = QStringLiteral("未登录");
// The leading space and dashes let this be appended directly to a title with no extra separator.
inline const QString TrayNotLoggedInSuffix = QStringLiteral(" -- 未登录");
inline const QString Connecting = QStringLiteral("正在连接...");
inline const QString LoggingIn = QStringLiteral("正在登录...");
inline const QString LoadingDepartments = QStringLiteral("正在下载部门列表...");
inline const QString LoadingAccounts = QStringLiteral("正在下载帐号列表...");
// In Qt menu text, '&' marks the mnemonic letter. Both menu entries use I, so the shortcut stays
// the same when the entry switches between login and cancel.
inline const QString MenuLogin = QStringLiteral("登录(&I)");
inline const QString MenuCancelLogin = QStringLiteral("取消登录(&I)");
// This variant has no '&' because it is shown as plain link text, where a mnemonic marker would
// appear literally.
inline const QString LinkCancelLogin = QStringLiteral("取消登录");
inline const QString ConnectFailedTitle = QStringLiteral("连接失败");
inline const QString ConnectFailedText = QStringLiteral("未能连接至服务器，请检查网络设置！");
inline const QString LoginFailedTitle = QStringLiteral("登录失败");
inline const QString LoginOkTitle = QStringLiteral("登录成功");
inline const QString ServerStopped = QStringLiteral("服务器已停止！");
inline const QString VersionMismatch = QStringLiteral("你的客户端跟服务器版本不一样 下载安装最新版程序！");
inline const QString WrongPassword = QStringLiteral("请检查用户名和密码！");
inline const QString Displaced = QStringLiteral("相同的用户在其它位置刚刚登录！");
inline const QString ChangeStateFailed = QStringLiteral("更改状态失败！");
// The connection to the server was lost and the session comes back by itself.
inline const QString ConnectionLostTitle = QStringLiteral("连接已断开");
inline const QString ConnectionLost = QStringLiteral("与服务器的连接已断开");
// %1 is a placeholder meant to be filled by QString::arg with the delay before reconnecting.
inline const QString ReconnectIn = QStringLiteral("与服务器的连接已断开，%1 秒后重新连接");
inline const QString ReconnectingNow = QStringLiteral("正在重新连接...");
inline const QString ReconnectNow = QStringLiteral("立即重连");
// This text covers the case where reconnection is switched off rather than pending.
inline const QString NoAutoReconnect = QStringLiteral("与服务器的连接已断开，不会自动重新连接");

// A sound that cannot be played.
inline const QString SoundFileMissing = QStringLiteral("找不到声音文件：%1");

// Menu entries whose windows are not there yet.
inline const QString NotAvailableYet = QStringLiteral("此功能尚未提供");

// The web tab.
inline const QString WebPageBeforeLogin = QStringLiteral("登录后在这里显示服务器的网页。");
inline const QString WebPageNotSet = QStringLiteral("服务器没有设置网页（服务器配置中的 Url 为空）。");
// This text is shown when the server's page address exists but isWebPageUrlAllowed refuses it, as
// opposed to WebPageNotSet for an empty address.
inline const QString WebPageRefused = QStringLiteral("服务器指定的网页地址无法打开。");

// Login dialog.
inline const QString EnterUserName = QStringLiteral("请输入用户名！");
inline const QString EnterPassword = QStringLiteral("请输入密码！");
inline const QString EnterServerIP = QStringLiteral("请输入服务器IP地址！");
// The limit spelled out in this text must match whatever length check shows it.
inline const QString PasswordTooLong =
    QStringLiteral("您所输入的密码过长，密码应在20字符以内，请检查您的输入！");

// State menu and the free-text state input.
inline const QString OtherStateTitle = QStringLiteral("输入");
inline const QString OtherStateHint = QStringLiteral("您要将当前的状态更改为：");

// Settings dialog.
inline const QString EnterServerAddress = QStringLiteral("请输入服务器地址！");
inline const QString PortNotNumber = QStringLiteral("端口号必须为数字！");
inline const QString PortOutOfRange = QStringLiteral("端口号必须为大于0且小于32768的数字！");
inline const QString EnterProxyAddress = QStringLiteral("请输入代理服务器地址！");
inline const QString ProxyPortNotNumber = QStringLiteral("代理服务器端口号必须为数字！");
inline const QString ProxyPortOutOfRange = QStringLiteral("代理服务器端口号必须为大于0且小于32768的数字！");
inline const QString IntervalNotNumber = QStringLiteral("自动连接时间必须为数字！");
inline const QString IntervalNotPositive = QStringLiteral("自动连接时间必须为大于0的数字！");
// The question asks yes or no, so it suits a question-style box.
inline const QString ServerChangedQuestion =
    QStringLiteral("服务器信息已改动，当前登录已注销，是否使用当前的帐号自动重新登录？");
// There are five entries, as many as TProxyCategory has values (pcNone 0 to pcHTTP 4). An index
// taken from this list maps onto the enum only while both keep the same order.
inline const QStringList ProxyCategoryItems = {
    QStringLiteral("不使用代理服务器"), QStringLiteral("使用Socks4代理"), QStringLiteral("使用Socks4A代理"),
    QStringLiteral("使用Socks5代理"), QStringLiteral("使用HTTP代理")};

} // namespace ClientTexts
