/*
 * Asks the C library for the locale's codeset name and accepts only the spelling "UTF-8".
 */
#include "kit/text_encoding.hpp"

#include <langinfo.h>

#include <cstring>

bool encoding_is_utf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}
