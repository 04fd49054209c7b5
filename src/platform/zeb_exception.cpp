#include "platform/zeb_exception.h"
