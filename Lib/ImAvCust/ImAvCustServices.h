// Where the messenger's buddy list finds the pilot's groups and the who's-online client: the
// session's services publish them in its environment (the groups under "avCustGroups", the client
// under "whosOnlineEtpClient") once configured, and withdraw them when released.
#pragma once

class PixAvCustGroups;
class PixEnvironment;
class PixWhosOnlineEtpClient;

// Null when the environment has none.
PixAvCustGroups* ImAvCustGroupsOf(PixEnvironment* environment);
PixWhosOnlineEtpClient* ImWhosOnlineClientOf(PixEnvironment* environment);
