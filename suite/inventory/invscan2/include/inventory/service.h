// The software-database service: product dictionary, report and new dictionary.
#pragma once

#include "inventory/sdb.h"

namespace inv {

// Runs the request's function: "SDB_GETEXECS" reads the dictionary and answers with one
// executable record per entry; "SDB_ADDINSTALLPROD" writes the report and the new
// dictionary from the found files. The context is not read.
int SdbCall(void *context, SdbBlock *request, SdbBlock **response);

// Reads the dictionary stream of the run settings into the service's list.
int ReadDictionary();

// Number of dictionary entries the service holds (between the two requests).
size_t DictionarySize();
// Drops the dictionary the service holds.
void ReleaseDictionary();

}  // namespace inv
