#pragma once
// Setting up a program folder that has no settings file yet: the settings file, the database
// with its schema, the media, picture and key folders, and the first administrator.
#include <QString>

#include "platform/db/Db.h"

namespace FirstRun {
enum class Result { AlreadySetUp, Created, ServerWorkstation, Failed };

// The settings file the first run writes for the program folder home.
QString SettingsText(const QString& home, const QString& workstation);

// A QV.ini that names a database server (DBDriver=POSTGRES) but no picture folder yet was
// written by hand for a new workstation: its first start completes it (ServerWorkstation) with
// the settings it lacks, the picture and media folders and, unless it names one, a key file,
// and makes no local database. Otherwise does nothing when home/QV.ini exists. Without a
// settings file, sets everything up; on success `password`
// holds the first administrator's password (from QUORVANE_ADMIN_PASSWORD or made at random),
// on failure `message` says what went wrong. The settings file is written last and a failed
// set-up removes the key file and database it made, so the next start tries again from the
// start. A database left from before gets the first administrator only when it has none.
Result Prepare(const QString& home, QString& password, QString& message);

// A server database with no tables is set up as the first run sets up a file: the schema and
// the first administrator (password as above), all in one transaction. AlreadySetUp when it has
// its tables; Failed, with `message` naming the server and its reason (never the password),
// when it cannot be reached or set up.
Result PrepareServer(const Db::Target& server, QString& password, QString& message);
}
