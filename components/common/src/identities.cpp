/*
 * Holds the fixed COM identity of each control in one table and turns a row into the data needed
 * to register it. identityOf() finds the row for a kind, and serverRegistration() copies it into a
 * type library entry and a class entry for the control, plus a second class entry when the row
 * points to a property page. The tables are constant, so lookups hand out references and share no
 * changing state.
 */
#include "tessaly/components/identities.h"

namespace tessaly::components {

namespace {

using namespace automation;

// Flags common to all rows. The rows that add OLEMISC_INVISIBLEATRUNTIME describe controls a
// container shows only at design time.
constexpr uint32_t kMisc = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT |
                           OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

// The pages come before the table because its rows store their addresses; a row without a page
// holds nullptr there.
const PropertyPageIdentity kTq706cPage{"{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5F02}", "TQ706C.TQ706CPropPage.1",
                                       "CTQ706CPropPage", "TQ706C Property Page", "General"};
const PropertyPageIdentity kTrw830cPage{"{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5F03}", "TRW830C.TRW830CPropPage.1",
                                        "CTRW830CPropPage", "TRW830C Property Page", "General"};

const ControlIdentity kIdentities[] = {
    {ControlKind::TQ710B, "TQ710B.TQ710BCtrl.1", "CTQ710BCtrl", "TQ710BLib", "_DTQ710B", "_DTQ710BEvents",
     "TQ710B Control", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A01}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B01}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5C01}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5D01}", nullptr, true, false,
     "TQ710B", "mutx_TQ710B", kMisc | OLEMISC_INVISIBLEATRUNTIME},
    {ControlKind::TQ706C, "TQ706C.TQ706CCtrl.1", "CTQ706CCtrl", "TQ706CLib", "_DTQ706C", "_DTQ706CEvents",
     "TQ706C Control", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A02}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B02}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5C02}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5D02}", &kTq706cPage, false,
     true, nullptr, nullptr, kMisc},
    {ControlKind::TRW830C, "TRW830C.TRW830CCtrl.1", "CTRW830CCtrl", "TRW830CLib", "_DTRW830C",
     "_DTRW830CEvents", "TRW830C Control", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A03}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B03}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5C03}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5D03}", &kTrw830cPage, false, true, nullptr, nullptr, kMisc},
    {ControlKind::TQ710S, "TQ710S.TQ710SCtrl.1", "CTQ710SCtrl", "TQ710SLib", "_DTQ710S", "_DTQ710SEvents",
     "TQ710S Control", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A04}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B04}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5C04}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5D04}", nullptr, false, false,
     "TQ710S", "mutx_TQ710S", kMisc},
    {ControlKind::TQ742E, "TQ742E.TQ742ECtrl.1", "CTQ742ECtrl", "TQ742ELib", "_DTQ742E", "_DTQ742EEvents",
     "TQ742E Control", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5A06}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5B06}",
     "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5C06}", "{7D3A1C52-6E0B-4F21-9A84-3B1D0C7E5D06}", nullptr, true, false,
     nullptr, nullptr, kMisc | OLEMISC_INVISIBLEATRUNTIME},
};

}  // namespace

// The reference points into static storage and stays valid for the whole run. A kind with no row
// gets the first row, so a new kind needs its own row or it registers under the first one's ids.
const ControlIdentity& identityOf(ControlKind kind) {
  for (const auto& id : kIdentities)
    if (id.kind == kind) return id;
  return kIdentities[0];
}

ServerRegistration serverRegistration(ControlKind kind, const std::string& library) {
  const ControlIdentity& id = identityOf(kind);
  ServerRegistration s;
  s.typeLib = {id.libid, id.typeLibrary, "1.0", library};
  ClassRegistration control;
  control.clsid = id.clsid;
  control.progId = id.progId;
  control.typeName = id.typeName;
  control.library = library;
  control.miscStatus = id.miscStatus;
  s.classes.push_back(control);
  // The page is a COM class of its own in the same library. isControl is cleared to tell it apart
  // from the control pushed before it.
  if (id.propertyPage) {
    ClassRegistration page;
    page.clsid = id.propertyPage->clsid;
    page.progId = id.propertyPage->progId;
    page.typeName = id.propertyPage->typeName;
    page.library = library;
    page.isControl = false;
    s.classes.push_back(page);
  }
  return s;
}

}  // namespace tessaly::components
