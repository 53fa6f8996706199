-- The chart page and the quote list as script windows that note every call.
log = {}
local function noting(name)
    return function(self, ...)
        local parts = {name}
        for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
        log[#log + 1] = table.concat(parts, ' ')
    end
end
local function make(handlers)
    local o = setmetatable(handlers, {__index = _G['widget.meta']})
    return _G['widget.meta'].new(o, nil, true)
end
listPage = 1
MainWindow = {new = function()
    return make({setMoreMerpInfo = noting('merp'), changeKlineOrFenshi = noting('switch'),
                 setMorePeriodInfo = noting('period'), setOneGraphInfo = noting('one')})
end}
TrendWindow = {new = function()
    return make({setCurrentPage = function(self, n) listPage = n noting('page')(self, n) end,
                 currentPage = function(self) return listPage end})
end}
