#pragma once
// The reconnect sequence: CloseDatabase, DeleteDSN, CreateDSN, ConnectDatabase,
// OpenScanRecordsets, DatabaseVersionOk, always in this order. The caller owns the reactions to
// a failure (end at once, shutdown, orderly exit), so the sequence only says where it stopped.
namespace vantor {

class CatalogueConnection;
class Catalogue;
struct WindowActions;

enum class ReconnectResult { Ok, DataSourceFailed, ConnectFailed, VersionMismatch };

// `closeFirst` is false at start-up, where nothing is open yet.
ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst);

// Runs the sequence and takes the scanner's reaction to a failure: a failed data source unloads
// the window and ends, a failed connect runs the shutdown, a version mismatch the orderly exit.
// Returns true when everything succeeded.
bool ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst,
                      const WindowActions &window);

}  // namespace vantor
