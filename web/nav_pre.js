// Before the game's main runs, the navigation bridge (web/nav_bridge.mjs) loads Recast/Detour's
// WebAssembly build; the page, or node, says where the bridge and the package are.
Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  addRunDependency('navigation');
  var bridge = Module['navBridge'] || 'nav_bridge.mjs';
  import(bridge)
    .then(function (m) { return m.installNavBridge(Module['recastCore']); })
    .catch(function (e) { err('ironshift: navigation is unavailable: ' + e); })
    .then(function () { removeRunDependency('navigation'); });
});
