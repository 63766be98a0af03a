#pragma once

// The screens of the main window and the ids of the child controls of the home and
// session screens. An id is also the control's command id.

namespace kolibrant::app {

enum Screen : int {
  screenHome = 0,
  screenShare = 1,
  screenWait = 2,
  screenView = 3,
  screenDevices = 4,
  screenAccess = 5,
  screenAskAccess = 6,
  screenHistory = 7,
};

inline constexpr int idAddress = 101;
inline constexpr int idShare = 102;
inline constexpr int idCode = 103;
inline constexpr int idConnect = 104;
inline constexpr int idMode = 105;
inline constexpr int idShowCode = 106;
inline constexpr int idCopy = 107;
inline constexpr int idStop = 108;
inline constexpr int idAllow = 109;
inline constexpr int idDeny = 110;
inline constexpr int idText = 111;
inline constexpr int idSendText = 112;
inline constexpr int idEnter = 113;
inline constexpr int idBackspace = 114;
// The viewed pc's monitor that the helper sees, in the viewing screen's header band.
inline constexpr int idMonitor = 120;
// The view screen's way of showing the picture, the scroll bars of its real size, and the
// menu of keys that the helper's own Windows keeps for itself.
inline constexpr int idFullScreen = 121;
inline constexpr int idRealSize = 122;
inline constexpr int idScrollX = 123;
inline constexpr int idScrollY = 124;
inline constexpr int idSpecialKeys = 125;
// "Stoppen" on the presence bar: a command, not a control of the main window.
inline constexpr int idStopPresence = 115;

// The permanent-access screens: devices (the helper's side), access (the owner's side).
inline constexpr int idDevices = 201;
inline constexpr int idAccess = 202;
inline constexpr int idBack = 203;
inline constexpr int idSaved = 204;
inline constexpr int idSavedName = 205;
inline constexpr int idSavedAddress = 206;
inline constexpr int idConnectSaved = 207;
inline constexpr int idSaveDevice = 208;
inline constexpr int idForget = 209;
inline constexpr int idCheckStatus = 210;
inline constexpr int idKeepAvailable = 211;
inline constexpr int idAutostart = 212;
inline constexpr int idSaveSettings = 213;
inline constexpr int idNewPairCode = 214;
inline constexpr int idHelpers = 215;
inline constexpr int idRevoke = 216;
inline constexpr int idStopPermanent = 217;
// The history of sessions with this pc, opened from the access screen.
inline constexpr int idHistory = 218;
inline constexpr int idHistoryList = 219;

}  // namespace kolibrant::app
