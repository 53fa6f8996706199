-- The chart page built by the program with MainWindow.new(): a tool bar of
-- periods and layouts, a grid of 1, 4, 9 or 16 charts, and the drawing-tool
-- panel at the right when "draw" is on.
--
-- Modes: "single" (one product), "merps" (several products side by side in
-- one period) and "periods" (one product in several periods).

MainWindow = class(WidgetMeta)

local BAR_H = 26
local PANEL_W = 134
local PANEL_H = 265
local LAYOUTS = { 1, 4, 9, 16 }
local DEFAULT_PERIOD = 6
-- Periods shown by the several-periods view, by the number of charts.
local PERIOD_SETS = {
    [1] = { 6 },
    [4] = { 1, 4, 6, 7 },
    [9] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 },
    [16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
}
-- Tool types of the drawing-tool panel's buttons (by object name).
local TOOL_TYPES = {
    SEGMENT = 0,
    LINE = 1,
    FIBONACCIARCS = 2,
    FIBONACCILINES = 3,
    GANNLINE = 4,
    SPEEDRESISTANCELINES = 5,
    HILEXS = 6,
    FIBONACCICYCLELINES = 7,
    CYCLELINES = 8,
    RECTANGLE = 9,
    ELLIPSE = 10,
    EQUIDISTANTCHANNELLINES = 11,
}

local ToolButton = class(ButtonMeta)

function ToolButton:onClick()
    self.action(self.owner)
end

local ToolPanel = class(ToolPanelMeta)

function ToolPanel:onBtnClick(name)
    local kind = TOOL_TYPES[name]
    local chart = self.owner:currentChart()
    if kind and chart then
        chart:attachTools(self)
        chart:armTool(kind)
    end
end

function MainWindow.new()
    local self = setmetatable({}, MainWindow)
    makeWidget(WidgetMeta, self, nil, true)
    self:__setobjectname("chartwindow")
    self:__setstylesheet("QWidget#chartwindow { background: black; } QPushButton { color: rgb(200,200,200);"
        .. " background: rgb(36,36,42); border: 1px solid rgb(70,20,20); padding: 2px 6px; }"
        .. " QPushButton:checked { color: rgb(230,190,40); background: rgb(60,20,20); }")
    self.charts = {}
    self.count = 1
    self.mode = "single"
    self.current = 1
    self.klinePeriod = DEFAULT_PERIOD
    self.periodButtons = {}
    self.layoutButtons = {}
    self:buildBar()
    self:chart(1)
    self:applyLayout()
    return self
end

function MainWindow:button(text, action, checkable)
    local b = setmetatable({ owner = self, action = action }, ToolButton)
    makeWidget(ButtonMeta, b, self, false)
    b:__settext(text)
    if checkable then
        b:__setcheckable(true)
    end
    return b
end

function MainWindow:buildBar()
    local buttons = {}
    for period = 0, FENSHI do
        local b = self:button(T.periods[period], function(w)
            w:setPeriod(period)
        end, true)
        self.periodButtons[period] = b
        buttons[#buttons + 1] = b
    end
    buttons[1]:__makefriends(table.unpack(buttons, 2))
    local layouts = {}
    for _, n in ipairs(LAYOUTS) do
        local b = self:button(T["layout" .. n], function(w)
            w:setLayout(n)
        end, true)
        self.layoutButtons[n] = b
        layouts[#layouts + 1] = b
    end
    layouts[1]:__makefriends(table.unpack(layouts, 2))
    self.drawButton = self:button(T.draw, function(w)
        w:toggleTools()
    end, true)
    self.bar = buttons
    self.barLayouts = layouts
end

-- The chart of a grid cell, made on first use.
function MainWindow:chart(i)
    local c = self.charts[i]
    if not c then
        c = Chart.create(self, self)
        c.index = i
        self.charts[i] = c
    end
    return c
end

function MainWindow:currentChart()
    return self.charts[self.current]
end

-- The tool bar shows the period of the selected chart.
function MainWindow:checkPeriod(period)
    local b = self.periodButtons[period]
    if b then
        b:__setchecked(true)
    end
end

function MainWindow:onResize(size)
    self.width, self.height = size[1], size[2]
    self:layoutWidgets()
end

function MainWindow:layoutWidgets()
    local w, h = self.width or 0, self.height or 0
    local x = 2
    local function place(b)
        local bw = b:__strwidth(b:__text() or "") + 18
        b:__setgeometry(Rect.make(x, 2, bw, BAR_H - 4))
        x = x + bw + 2
    end
    for _, b in ipairs(self.bar) do
        place(b)
    end
    x = x + 10
    for _, b in ipairs(self.barLayouts) do
        place(b)
    end
    x = x + 10
    place(self.drawButton)
    local chartW = w
    if self.panel and self.toolsOn then
        chartW = math.max(0, w - PANEL_W)
        self.panel:__setgeometry(Rect.make(chartW, BAR_H, PANEL_W, math.min(PANEL_H, math.max(0, h - BAR_H))))
    end
    local cols = math.floor(math.sqrt(self.count) + 0.5)
    local rows = math.ceil(self.count / cols)
    local cw, ch = math.floor(chartW / cols), math.floor((h - BAR_H) / rows)
    for i, c in ipairs(self.charts) do
        if i <= self.count then
            local col, row = (i - 1) % cols, math.floor((i - 1) / cols)
            c:__setgeometry(Rect.make(col * cw, BAR_H + row * ch, cw, ch))
            c:__show()
        else
            c:__hide()
        end
    end
end

function MainWindow:applyLayout()
    for i = 1, self.count do
        self:chart(i)
    end
    self.current = clamp(self.current, 1, self.count)
    for i, c in ipairs(self.charts) do
        c:setSelected(self.count > 1 and i == self.current)
    end
    local b = self.layoutButtons[self.count]
    if b then
        b:__setchecked(true)
    end
    local c = self:currentChart()
    if c then
        self:checkPeriod(c.period)
    end
    self:layoutWidgets()
end

-- Products for the several-products view, starting at the focused one.
function MainWindow:merpsFrom(merp, n)
    local all = currentPool():allMerps()
    local start = 1
    for i, p in ipairs(all) do
        if merp and p.__uuid == merp.__uuid then
            start = i
        end
    end
    local list = {}
    for k = 0, n - 1 do
        if #all == 0 then
            break
        end
        list[#list + 1] = all[(start - 1 + k) % #all + 1]
        if #list >= #all then
            break
        end
    end
    return list
end

-- The product a view starts from: the one named, the focused one, the first.
function MainWindow:pickMerp(marketId, code)
    local pool = currentPool()
    local merp
    if marketId and code then
        merp = pool:find(math.floor(tonumber(marketId) or -1), tostring(code))
    end
    if not merpAlive(merp) then
        merp = ctrlCall("__currentmerp")
    end
    if not merpAlive(merp) then
        local c = self:currentChart()
        merp = c and c.merp
    end
    if not merpAlive(merp) then
        merp = pool:first()
    end
    return merp
end

function MainWindow:showMerps(n, merp, period)
    self.mode = "merps"
    self.count = n
    local list = self:merpsFrom(merp, n)
    for i = 1, n do
        self:chart(i):setMerp(list[i], period)
    end
    self.current = 1
    self:applyLayout()
end

function MainWindow:showPeriods(n, merp)
    self.mode = "periods"
    local periods = PERIOD_SETS[n] or PERIOD_SETS[4]
    self.count = n
    for i = 1, n do
        self:chart(i):setMerp(merp, periods[i] or periods[#periods])
    end
    self.current = 1
    self:applyLayout()
end

function MainWindow:showSingle(merp, period)
    self.mode = "single"
    self.count = 1
    self.current = 1
    self:chart(1):setMerp(merp, period)
    self:applyLayout()
end

-- Buttons and chart callbacks ------------------------------------------------

function MainWindow:setPeriod(period)
    if period ~= FENSHI then
        self.klinePeriod = period
    end
    if self.mode == "merps" then
        for i = 1, self.count do
            self.charts[i]:setMerp(self.charts[i].merp, period)
        end
    else
        local c = self:currentChart()
        if c then
            c:setMerp(c.merp, period)
        end
    end
    self:checkPeriod(period)
end

function MainWindow:setLayout(n)
    local c = self:currentChart()
    local merp = c and c.merp or self:pickMerp()
    if n == 1 then
        self:showSingle(merp, c and c.period or self.klinePeriod)
    elseif self.mode == "periods" then
        self:showPeriods(n, merp)
    else
        self:showMerps(n, merp, c and c.period or self.klinePeriod)
    end
end

function MainWindow:selectChart(chart)
    if self.current ~= chart.index then
        local old = self:currentChart()
        if old then
            old:setSelected(false)
        end
        self.current = chart.index
        chart:setSelected(self.count > 1)
    end
    self:checkPeriod(chart.period)
    if merpAlive(chart.merp) then
        ctrlCall("__selectmerp", chart.merp)
    end
end

-- Double click: one chart full size, and back.
function MainWindow:toggleSingle(chart)
    if self.count > 1 then
        self.saved = { mode = self.mode, count = self.count, current = chart.index }
        self.count, self.current = 1, 1
        -- The chart moves to the first cell for the time it is alone.
        local first = self:chart(1)
        first.savedState = { merp = first.merp, period = first.period }
        first:setMerp(chart.merp, chart.period)
        self:applyLayout()
    elseif self.saved then
        local s = self.saved
        local first = self:chart(1)
        if first.savedState then
            first:setMerp(first.savedState.merp, first.savedState.period)
            first.savedState = nil
        end
        self.mode, self.count, self.current = s.mode, s.count, s.current
        self.saved = nil
        self:applyLayout()
    end
end

function MainWindow:chartMenu(chart)
    local periods = {}
    for period = 0, FENSHI do
        periods[#periods + 1] = { 1, T.periods[period], 100 + period }
    end
    local entries = { { 0, T.period, periods }, { 2 } }
    for _, n in ipairs(LAYOUTS) do
        entries[#entries + 1] = { 1, T["layout" .. n], 200 + n }
    end
    local merp = chart.merp
    if merpAlive(merp) then
        entries[#entries + 1] = { 2 }
        entries[#entries + 1] = { 1, merp:__isselfselect() and T.removeWatch or T.addWatch, 1 }
        if not ctrlCall("__isvisitor") then
            entries[#entries + 1] = { 1, T.buy, 2 }
            entries[#entries + 1] = { 1, T.sell, 3 }
        end
    end
    local choice = chart:__contextmenu({ 0, "", entries })
    if not choice then
        return
    end
    if choice >= 200 then
        self:setLayout(choice - 200)
    elseif choice >= 100 then
        self:selectChart(chart)
        self:setPeriod(choice - 100)
    elseif merpAlive(merp) then
        if choice == 1 then
            merp:__setselfselect(not merp:__isselfselect())
        elseif choice == 2 then
            merp:__starttrade(true)
        elseif choice == 3 then
            merp:__starttrade(false)
        end
    end
end

function MainWindow:toggleTools()
    self.toolsOn = not self.toolsOn
    if self.toolsOn and not self.panel then
        local panel = setmetatable({ owner = self }, ToolPanel)
        makeWidget(ToolPanelMeta, panel, self, true)
        self.panel = panel
    end
    if self.panel then
        self.panel:__setvisible(self.toolsOn)
        if self.toolsOn then
            self.panel:__raise()
            local c = self:currentChart()
            if c then
                c:attachTools(self.panel)
            end
        end
    end
    self:layoutWidgets()
end

-- Program calls ------------------------------------------------------------

-- Code 3 (kind = period, 11 keeps the K-line period) and code 4 (kind 9).
function MainWindow:setOneGraphInfo(kind, marketId, code)
    local merp = self:pickMerp(marketId, code)
    local period = math.floor(tonumber(kind) or -1)
    if period < 0 or period > FENSHI then
        period = self.klinePeriod
    elseif period ~= FENSHI then
        self.klinePeriod = period
    end
    self:showSingle(merp, period)
end

-- Code 0: several products side by side.
function MainWindow:setMoreMerpInfo(_, n)
    n = math.floor(tonumber(n) or 4)
    if not PERIOD_SETS[n] then
        n = 4
    end
    self:showMerps(n, self:pickMerp(), self.klinePeriod)
end

-- Code 1: one product in several periods.
function MainWindow:setMorePeriodInfo(marketId, code, n)
    n = math.floor(tonumber(n) or 4)
    if not PERIOD_SETS[n] or n == 1 then
        n = 4
    end
    self:showPeriods(n, self:pickMerp(marketId, code))
end

-- F5: the selected chart between K-line and time-sharing.
function MainWindow:changeKlineOrFenshi()
    local c = self:currentChart()
    if not c then
        return
    end
    if c.period == FENSHI then
        self:setPeriod(self.klinePeriod)
    else
        self:setPeriod(FENSHI)
    end
end

-- Developer panel hooks.
function MainWindow:onDistribute(hideDate, _, count)
    local c = self:currentChart()
    local period = (hideDate == 0) and FENSHI or self.klinePeriod
    self:showMerps(PERIOD_SETS[count] and count or 4, c and c.merp or self:pickMerp(), period)
end

function MainWindow:onOneDistribute(kind, _, code)
    local merp = code and currentPool():allMerps() or {}
    local found
    for _, p in ipairs(merp) do
        if p:__code() == code then
            found = p
            break
        end
    end
    self:setOneGraphInfo(kind, found and found:__market(), found and code)
end

function MainWindow:onMoreRowDistribute()
    self:setMorePeriodInfo(nil, nil, 4)
end
