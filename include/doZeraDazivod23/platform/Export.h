// The platform library's export macro: marks what it exports from its shared object.
#pragma once

#define KT_PLATFORM_API __attribute__((visibility("default")))
