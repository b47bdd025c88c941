// Compiled with the support library's include roots only: the message
// library sits above support, so its header must not be found from here.
#include "message/message.h"
