#pragma once

// Module start-up and shutdown in one explicit place, so that the order is the
// system's and never that of static constructors.
namespace wisp {

// Runs every module's start-up once, in order. Safe to call again.
void StartModules();
// Runs the shutdowns in reverse order.
void FinishModules();

// Starts the modules for the lifetime of the scope.
class ModuleScope {
 public:
  ModuleScope() { StartModules(); }
  ~ModuleScope() { FinishModules(); }
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;
};

}  // namespace wisp
