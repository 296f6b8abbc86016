#pragma once

namespace Framework::Networking {

// Makes "NetWorkUtil" (its "androidConfig", "iosConfig" and "pcConfig" are objects with the fields of
// the account-service configuration) and "HFR" available to templates and scene descriptions.
// Registering again replaces the registrations.
void RegisterComponentTypes();

}  // namespace Framework::Networking
