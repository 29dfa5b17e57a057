#pragma once
// System-wide ODBC data sources, written through unixODBC's installer library the way the
// installer's data-source set-up would: the data source's section with its driver, then one
// attribute after the other. Texts are passed to the library as 8-bit text.
#include "platform/Result.h"

#include <QString>
#include <QVector>
#include <utility>

namespace vantor {

using OdbcAttributes = QVector<std::pair<QString, QString>>;

// Registers the system data source `name` for the installed driver `driver` with `attributes`
// (key, value) in their order. A system data-source file that does not exist yet is created
// first, since the library only writes into an existing one. A failure with the library's
// message when the registration failed; a partly written data source is then removed again.
Status WriteSystemDataSource(const QString &name, const QString &driver, const OdbcAttributes &attributes);

// Whether a system data source of that name is registered.
bool SystemDataSourceExists(const QString &name);

// Removes the system data source `name`; a failure with the library's message.
Status RemoveSystemDataSource(const QString &name);

}  // namespace vantor
