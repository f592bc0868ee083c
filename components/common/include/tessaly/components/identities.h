#pragma once
// Fixed identities of the terminal controls, shared with every host that embeds them.

#include <cstdint>
#include <string>

#include "tessaly/automation/registry.h"

namespace tessaly::components {

// TQ742E is this system's stand-in for the model-0 terminals' control, built on TQ710B.
enum class ControlKind { TQ710B, TQ706C, TRW830C, TQ710S, TQ742E };

struct PropertyPageIdentity {
  const char* clsid;
  const char* progId;
  const char* className;
  const char* typeName;
  const char* caption;
};

struct ControlIdentity {
  ControlKind kind;
  const char* progId;
  const char* className;
  const char* typeLibrary;
  const char* dispatchInterface;
  const char* eventInterface;
  const char* typeName;
  const char* clsid;
  const char* libid;
  const char* dispatchIid;
  const char* eventIid;
  const PropertyPageIdentity* propertyPage;  // nullptr: none
  bool invisibleAtRunTime;
  bool hasAboutBox;
  const char* lockSection;  // nullptr: the control takes no device lock
  const char* lockMutex;
  uint32_t miscStatus;
};

const ControlIdentity& identityOf(ControlKind kind);

// What the control library's DllRegisterServer writes; `library` is the component file.
automation::ServerRegistration serverRegistration(ControlKind kind, const std::string& library);

}  // namespace tessaly::components
