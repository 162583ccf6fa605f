#pragma once
// Settings the user changed and stored: an options dialog's OK publishes
// which file it wrote, and each unit that follows those settings subscribes
// itself. The dialogs thus need not know who listens.
#include "SubscriberList.h"

enum class TSettingsFile { Program, Inventory, Notification, ShareWatch };

namespace SettingsNotice {

using TSubscribers = TSubscriberList<TSettingsFile>;
TSubscribers &Changed();

} // namespace SettingsNotice
