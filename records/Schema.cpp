/*
 * Schema creation that does no work and reports success for any file.
 */
#include "records/Schema.h"
namespace Schema {
bool Create(const QString&) { return true; }
}
