// The workers behind the connection built-ins: values in, values out, a
// connection travelling as its handle.
#include "block/block_error.h"
#include "block/vlm_block.h"

namespace quaver {

// Turns a failed lookup into an error, so the workers below can use the reference without a null
// test. The error carries no statement, as a built-in's worker is not given one.
TVLMBlockConnection& TVLMBlock::ConnectionByHandle(const Variant& handle) {
  TVLMBlockConnection* connection = connections_.FindByHandle(handle);
  if (!connection) throw EVLMBlockError("Wrong value specified as connection");
  return *connection;
}

Variant TVLMBlock::GetDefaultConnection() {
  TVLMBlockConnection* connection = DefaultConnection();
  // Having no default connection is not an error here: the block gets NULL.
  return connection ? Variant(connection->Handle()) : Variant::Null();
}

Variant TVLMBlock::CreateConnection(const Variant& connectionType, const Variant& params) {
  return Variant(connections_.AddConnection(connectionType.AsInteger(), VarToStr(params))->Handle());
}

Variant TVLMBlock::CloneConnection(const Variant& handle) {
  // The source is looked up first, so a wrong handle raises before any connection is added.
  return Variant(connections_.AddClone(ConnectionByHandle(handle))->Handle());
}

Variant TVLMBlock::CloseConnection(const Variant& handle) {
  // Gives 1 or 0 for the result that ExecCloseConnection uses to clear its variable. Here the
  // caller's variable is left alone.
  return Variant(connections_.CloseConnection(&ConnectionByHandle(handle)) ? 1 : 0);
}

Variant TVLMBlock::UseConnection(const Variant& handle) {
  TVLMBlockConnection& connection = ConnectionByHandle(handle);
  connections_.SetCurrent(&connection);
  // Returns the handle read from the connection found.
  return Variant(connection.Handle());
}

Variant TVLMBlock::GetConnectionProp(const Variant& handle, const Variant& name) {
  return TVLMBlockConnections::GetConnectionProp(ConnectionByHandle(handle), VarToStr(name));
}

Variant TVLMBlock::SetConnectionProp(const Variant& handle, const Variant& name, const Variant& value) {
  TVLMBlockConnections::SetConnectionProp(ConnectionByHandle(handle), VarToStr(name), value);
  // Setting a property has no result of its own, so the built-in yields NULL.
  return Variant::Null();
}

// No host here supplies a user database, so there is never such a connection.
Variant TVLMBlock::GetUserDBConnection() { return Variant::Null(); }

}  // namespace quaver
