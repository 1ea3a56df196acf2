#include "engine/Items.h"
