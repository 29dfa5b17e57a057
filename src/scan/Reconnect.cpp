#include "scan/Reconnect.h"

#include "catalogue/Catalogue.h"
#include "db/CatalogueConnection.h"
#include "platform/WindowActions.h"

namespace vantor {

ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst)
{
    if (closeFirst) {
        connection.CloseDatabase();
        connection.DeleteDSN();
    }
    if (!connection.CreateDSN())
        return ReconnectResult::DataSourceFailed;
    if (!connection.ConnectDatabase())
        return ReconnectResult::ConnectFailed;
    // A failure to open the scan selections is not fatal: the next reconnect opens them again.
    catalogue.OpenScanRecordsets();
    if (!connection.DatabaseVersionOk())
        return ReconnectResult::VersionMismatch;
    return ReconnectResult::Ok;
}

bool ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst,
                      const WindowActions &window)
{
    switch (RunReconnect(connection, catalogue, closeFirst)) {
    case ReconnectResult::Ok:
        return true;
    case ReconnectResult::DataSourceFailed:
        WindowActions::call(window.unloadAndEnd);
        return false;
    case ReconnectResult::ConnectFailed:
        WindowActions::call(window.shutdownNow);
        return false;
    case ReconnectResult::VersionMismatch:
        WindowActions::call(window.orderlyExit);
        return false;
    }
    return false;
}

}  // namespace vantor
