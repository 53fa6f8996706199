-- Runs while the host starts: no main window, no data pool, no focus yet.
local ctrl = _G["ctrl.meta"]
startResults = table.concat({
    select('#', ctrl.__onemerp(1, "A01", 9)),
    select('#', ctrl.__setcurrentpage(1)),
    select('#', ctrl.__tsyvisible()),
    select('#', ctrl.__settsyvisible(true)),
    select('#', ctrl.__selectmerp({__uuid = 1})),
    select('#', ctrl.__currentmerp()),
}, ",")
startVisitor = ctrl.__isvisitor()
