#pragma once

// The options the RTTI JSON serializer consults for every object, property,
// record and record field it walks, and where it leaves its log lines and
// the text of the last object written.

#include <memory>
#include <string>

#include "rtl/Object.h"
#include "rtl/StringList.h"

namespace wisp {

class tSerializeroptions : public rtl::TObject {
  RTL_CLASS(tSerializeroptions, rtl::TObject)

 public:
  tSerializeroptions();
  ~tSerializeroptions() override;

  // Appends one line to Log; every serializer log line goes through here.
  void d(const std::string& s);
  // Excludes every property name of aObject's class (inherited ones too).
  // Nothing without aObject.
  void ExAll();
  // As ExAll, with the dotted paths of TaRTTI::GetPropsR as well.
  void ExAllR();
  // Makes apropname serializable again (letter case ignored).
  void IncP(const std::string& apropname);
  // True when ExProps does not hold the name; logs " allowed" then.
  bool isAlllowed(const std::string& apropname);

  rtl::TObject* aObject() const { return faObject; }
  void SetaObject(rtl::TObject* v) { faObject = v; }
  const std::string& JS() const { return fJS; }
  void SetJS(const std::string& v) { fJS = v; }
  rtl::TStringList* Log() const { return flog.get(); }
  // The name lists: sorted, letter case ignored, a name at most once.
  rtl::TStringList* ExClasses() const { return fExClasses.get(); }
  rtl::TStringList* ExRecs() const { return fExRecs.get(); }
  rtl::TStringList* ExProps() const { return fExProps.get(); }
  rtl::TStringList* ExFields() const { return fExFields.get(); }
  bool Unique() const { return fUnique; }
  void SetUnique(bool v) { fUnique = v; }
  bool IncErrors() const { return fIncErrors; }
  void SetIncErrors(bool v) { fIncErrors = v; }
  bool IncEx() const { return fIncEx; }
  void SetIncEx(bool v) { fIncEx = v; }
  bool LogErrors() const { return fLogErrors; }
  void SetLogErrors(bool v) { fLogErrors = v; }
  bool LogInfo() const { return fLogInfo; }
  void SetLogInfo(bool v) { fLogInfo = v; }
  bool LevelPublic() const { return fLevelpublic; }
  void SetLevelPublic(bool v) { fLevelpublic = v; }

 private:
  void ExcludeAll(const rtl::TStringList& names);

  bool fLogErrors = false;
  std::unique_ptr<rtl::TStringList> fExProps;
  std::unique_ptr<rtl::TStringList> fExRecs;
  bool fLogInfo = false;
  bool fIncEx = false;
  std::unique_ptr<rtl::TStringList> fExClasses;
  bool fIncErrors = false;
  bool fUnique = true;
  std::unique_ptr<rtl::TStringList> fExFields;
  bool fLevelpublic = false;
  std::unique_ptr<rtl::TStringList> flog;
  std::string fJS;
  rtl::TObject* faObject = nullptr;  // not owned
};

}  // namespace wisp
