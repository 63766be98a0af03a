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

}  // namespace kolibrant::app
