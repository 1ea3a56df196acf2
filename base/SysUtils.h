#pragma once
// Every system helper at once. Code includes the subject headers it uses.

#include "base/DebugLog.h"
#include "base/FileUtils.h"
#include "base/IconBitmap.h"
#include "base/ProcessUtils.h"
#include "base/RegUtils.h"
#include "base/SysInfo.h"
#include "base/TextUtils.h"
