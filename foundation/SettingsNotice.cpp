#include "SettingsNotice.h"

namespace SettingsNotice {

TSubscribers &Changed()
{
    static TSubscribers subscribers;
    return subscribers;
}

} // namespace SettingsNotice
