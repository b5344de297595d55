// The persistence facade: one writer or reader per call, the number
// separators pinned for its duration.
#include "xlib/xJson/lib/x.Persistence.h"

#include "rtl/FormatSettings.h"
#include "rtl/Files.h"
#include "xlib/xJson/lib/x.Persistence.Reader.h"
#include "xlib/xJson/lib/x.Persistence.Writer.h"

namespace wisp {
namespace {

// Calls the application's global hooks, when assigned, for the facade's
// writers and readers.
class TGlobalHooks : public rtl::TObject {
  RTL_CLASS(TGlobalHooks, rtl::TObject)
 public:
  // Forwards to the process-wide OnGlobalWriteProperty hook when one is assigned, passing the may
  // flag through so that the global hook can veto a property.
  void WriteProperty(rtl::TObject* o, const std::string& n, rtl::TTypeKind k, XJSONWriter* w,
                     bool& may) {
    if (OnGlobalWriteProperty) OnGlobalWriteProperty(o, n, k, w, may);
  }
  void ReadProperty(rtl::TObject* o, const std::string& n, rtl::TTypeKind k, XJSONReader* r,
                    bool& may) {
    if (OnGlobalReadProperty) OnGlobalReadProperty(o, n, k, r, may);
  }
};

// One hooks object for the process, made on first use; every facade writer and reader event points
// at it.
TGlobalHooks& Hooks() {
  static TGlobalHooks hooks;
  return hooks;
}

// Steps shared by every save: a writer on the stream with the process-wide
// references and hooks; `configure` then sets it up, `finish` runs after
// Write. The separators are "." and "," on this thread for the duration and
// restored afterwards, also when Write raises; the writer delivers on
// destruction.
template <class Configure, class Finish>
void Save(rtl::TObject* AObject, rtl::TStream& AStream, Configure configure, Finish finish) {
  XWriter writer(AStream);
  configure(writer);
  // Declared after the writer, so the separators are restored before the writer is destroyed and
  // delivers its text.
  rtl::TNumberSeparatorScope separators('.', ',');
  // The global IO reference, root object and write hook are set after configure, so they replace
  // anything configure set for them.
  writer.SetIOReference(GlobalIOReference.Get());
  writer.SetRootObject(GlobalRootObject.Get());
  writer.OnCustomWriteProperty = XWriterCustomWritePropertyEvent(&Hooks(), &TGlobalHooks::WriteProperty);
  writer.Write(AObject);
  // finish runs while the writer is still alive, so its PropList can be read; if Write raises,
  // finish is skipped and the exception propagates.
  finish(writer);
}

template <class Configure>
void Load(rtl::TObject* AObject, rtl::TStream& AStream, Configure configure) {
  // Unlike a save, a load always rewinds the stream to its start.
  AStream.SetPosition(0);
  XReader reader(AStream);
  configure(reader);
  rtl::TNumberSeparatorScope separators('.', ',');
  reader.SetIOReference(GlobalIOReference.Get());
  reader.SetRootObject(GlobalRootObject.Get());
  reader.OnCustomReadProperty = XReaderCustomReadPropertyEvent(&Hooks(), &TGlobalHooks::ReadProperty);
  reader.Read(AObject);
}

}  // namespace

void XPersistence::ConfigureKw(XPropertyFilter& f, std::int32_t amode,
                               const XExcludePropertyListArray& aProps, bool aDoLog,
                               bool adoLogOnlyEx, bool adoEv, bool aExComps) {
  // The log comes first, so that the mode and the flags log their lines.
  f.SetLog(aDoLog);
  Flog = aDoLog;
  f.onlog = XLogEvent(this, &XPersistence::dolog);
  f.SetLogEvents(adoEv);
  f.SetLogOnlyExcluded(adoLogOnlyEx);
  f.SetMode(amode);
  f.SetExcludeComponents(aExComps);
  // Events are always excluded; adoEv only reaches SetLogEvents.
  f.SetExcludeEvents(true);
  // aProps is used only in modes 1 and 2 and is ignored in any other mode.
  if (amode == 1) f.SetExProps(aProps);
  if (amode == 2) f.SetIncProps(aProps);
}

XPersistence::XPersistence() : Fproplist(std::make_unique<rtl::TStringList>()) {}
XPersistence::~XPersistence() = default;

void XPersistence::LoadSettingsFromFile(rtl::TObject* AObject, const std::string& AFileName) {
  rtl::TMemoryStream stream(rtl::ReadAllText(AFileName));
  LoadSettingsFromStream(AObject, stream);
}

void XPersistence::LoadSettingsFromStream(rtl::TObject* AObject, rtl::TStream& AStream) {
  Load(AObject, AStream, [](XReader&) {});
}

void XPersistence::SaveSettingsToFile(rtl::TObject* AObject, const std::string& AFileName) {
  rtl::TMemoryStream stream;
  SaveSettingsToStream(AObject, stream);
  rtl::WriteAllText(AFileName, stream.DataString());
}

void XPersistence::SaveSettingsToStream(rtl::TObject* AObject, rtl::TStream& AStream) {
  Save(AObject, AStream, [](XWriter&) {}, [](XWriter&) {});
}

void XPersistence::dolog(const std::string& s) {
  if (!Flog) return;
  // The log list is made on the first recorded line, so logtext stays null until then.
  if (!FLogText) FLogText = std::make_unique<rtl::TStringList>();
  FLogText->Add(s);
}

// Returns an empty list when nothing was recorded. Since the log is never cleared, a copy also
// holds the lines of every earlier Kw call on this object.
std::unique_ptr<rtl::TStringList> XPersistence::LogCopy() const {
  auto copy = std::make_unique<rtl::TStringList>();
  if (FLogText) copy->AddStrings(*FLogText);
  return copy;
}

std::unique_ptr<rtl::TStringList> XPersistence::KwSaveSettingsToStream(
    rtl::TObject* AObject, std::int32_t amode, const XExcludePropertyListArray& aProps,
    bool aDoLog, bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream& AStream) {
  std::unique_ptr<rtl::TStringList> result;
  // Each Kw save replaces proplist, so it shows only the latest save's paths.
  Fproplist = std::make_unique<rtl::TStringList>();
  Save(
      AObject, AStream,
      [&](XWriter& w) { ConfigureKw(w, amode, aProps, aDoLog, adoLogOnlyEx, adoEv, aExComps); },
      [&](XWriter& w) {
        result = LogCopy();
        // Paths are copied out here because the writer, which owns its PropList, is destroyed when
        // Save returns.
        for (int i = 0; i < w.PropList()->Count(); ++i)
          Fproplist->AddObject(w.PropList()->Strings(i), w.PropList()->Objects(i));
      });
  return result;
}

std::unique_ptr<rtl::TStringList> XPersistence::KwLoadSettingsFromStream(
    rtl::TObject* AObject, std::int32_t amode, const XExcludePropertyListArray& aProps,
    bool aDoLog, bool adoLogOnlyEx, bool adoEv, bool aExComps, rtl::TStream& AStream) {
  Load(AObject, AStream, [&](XReader& r) {
    ConfigureKw(r, amode, aProps, aDoLog, adoLogOnlyEx, adoEv, aExComps);
  });
  return LogCopy();
}

// Publishes the log flag through the property system.
RTL_DESCRIBE(XPersistence, "x.Persistence") {
  c.Published().Property("log", &XPersistence::log, &XPersistence::setlog);
}

}  // namespace wisp

// Gives the hooks class its runtime description.
RTL_DESCRIBE(wisp::TGlobalHooks, "x.Persistence") {}
