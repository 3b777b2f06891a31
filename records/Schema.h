/*
 * Declares schema creation for a named file, reporting success as a bool.
 */
#pragma once
#include <QString>
namespace Schema {
bool Create(const QString& file);
}
