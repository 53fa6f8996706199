-- The quote list: one page per market, then all products, then the watch
-- list. The program numbers these pages from 0, the script from 1 (the page
-- after the markets' pages is "all", the one after it the watch list).
--
-- Quotes do not repaint the list one by one: a timer looks twice a second
-- whether a shown product received a quote and then repaints the rows that
-- changed (all rows when the list is sorted by a value, whose order may
-- change). A list (re)built without a quote yet looks every frame until the
-- first quote shows, so that it is not held back by the timer's pace.

QuoteList = class(WidgetMeta)

local ROW_H = 22
local HEADER_H = 24
local REFRESH_MS = 500
local FIRST_QUOTE_MS = 16
-- About two seconds of looking every frame; a market without quotes then
-- goes back to the timer's pace.
local FIRST_QUOTE_LOOKS = 120

-- Columns: title, width, value of a row, alignment.
local COLUMNS = {
    { title = T.code, width = 90, key = "code", align = Qt.AlignLeft },
    { title = T.name, width = 110, key = "name", align = Qt.AlignLeft },
    { title = T.last, width = 80, key = "last" },
    { title = T.change, width = 80, key = "change" },
    { title = T.changePct, width = 80, key = "pct" },
    { title = T.volume, width = 90, key = "volume" },
    { title = T.turnover, width = 100, key = "amount" },
    { title = T.prevClose, width = 80, key = "prev" },
    { title = T.high, width = 80, key = "high" },
    { title = T.low, width = 80, key = "low" },
}

-- One row's values from a product's detail table.
local function quoteRow(merp, index)
    local d = merp:__detail()
    if not d then
        return nil
    end
    local last, prev = d[3], d[8]
    local row = {
        merp = merp,
        index = index,
        uuid = merp.__uuid,
        code = textOf(d[1]),
        name = textOf(d[2]),
        decimals = merp:__precision() or 2,
        quoted = last ~= 0,
        time = merp:__updatetime() or 0,
    }
    -- Without a quote the values stay nil: shown "--" and sorted last.
    if row.quoted then
        row.last, row.prev, row.high, row.low, row.volume, row.amount = last, prev, d[5], d[6], d[9], d[10]
        if prev ~= 0 then
            row.change = last - prev
            row.pct = row.change / prev * 100
        end
    end
    return row
end

function QuoteList.create(parent, owner)
    local self = setmetatable({}, QuoteList)
    makeWidget(WidgetMeta, self, parent, false)
    self.owner = owner
    self.rows = {}
    self.top = 0
    self.sortKey = nil
    self.sortDesc = true
    self:__setobjectname("quotelist")
    self.pace = REFRESH_MS
    self.firstLooks = 0
    self:__starttimer(REFRESH_MS)
    return self
end

-- The products of the current page, in listing order.
function QuoteList:pageMerps()
    local pool = currentPool()
    local ids = pool:marketIds()
    local page = self.owner.page or 1
    if page >= 1 and page <= #ids then
        return pool:merps(ids[page])
    elseif page == #ids + 1 then
        return pool:allMerps()
    end
    return pool:watchList()
end

function QuoteList:reload()
    local rows = {}
    for i, merp in ipairs(self:pageMerps()) do
        local row = quoteRow(merp, i)
        if row then
            rows[#rows + 1] = row
        end
    end
    self.rows = rows
    self:sortRows()
    self:updateScroll()
    self:__needupdate(false)
    self.unpainted = true
    -- Looked at often until a shown row has a quote: a quote for a product
    -- further down says nothing of when the shown ones get theirs.
    self.firstLooks = self:shownQuoted() and 0 or FIRST_QUOTE_LOOKS
    self:setPace()
end

-- Whether a row on screen shows a quote.
function QuoteList:shownQuoted()
    for line = 1, self:visibleRows() do
        local row = self.rows[self.top + line]
        if not row then
            break
        end
        if row.quoted then
            return true
        end
    end
    return false
end

function QuoteList:setPace()
    local pace = self.firstLooks > 0 and FIRST_QUOTE_MS or REFRESH_MS
    if pace ~= self.pace then
        self.pace = pace
        self:__starttimer(pace)
    end
end

-- Sorting keeps rows without a value last and ties in listing order.
function QuoteList:sortRows()
    local key, desc = self.sortKey, self.sortDesc
    if not key then
        table.sort(self.rows, function(a, b)
            return a.index < b.index
        end)
        return
    end
    table.sort(self.rows, function(a, b)
        local va, vb = a[key], b[key]
        if va == vb then
            return a.index < b.index
        end
        if va == nil then
            return false
        elseif vb == nil then
            return true
        end
        if desc then
            return va > vb
        end
        return va < vb
    end)
end

-- Whether a shown product received a quote since its row was read.
function QuoteList:anyChanged()
    for _, row in ipairs(self.rows) do
        if (row.merp:__updatetime() or 0) ~= row.time then
            return true
        end
    end
    return false
end

function QuoteList:onTimer()
    if self.firstLooks > 0 then
        self.firstLooks = self.firstLooks - 1
    end
    if not self:__isvisible() then
        self:setPace()
        return
    end
    -- A sorted list is read again as a whole: its order may change.
    local stale
    if self.sortKey then
        stale = self:anyChanged()
    else
        stale = not self:refreshChanged()
    end
    if stale then
        self:reload()
        return
    end
    if self.firstLooks > 0 and self:shownQuoted() then
        self.firstLooks = 0
    end
    self:setPace()
end

-- Takes the new values of the rows whose product received a quote and
-- repaints those of them that are shown; false when a row's product lost its
-- values (the whole list is then read again).
function QuoteList:refreshChanged()
    local shown = self:visibleRows()
    for i, row in ipairs(self.rows) do
        local time = row.merp:__updatetime() or 0
        if time ~= row.time then
            local fresh = quoteRow(row.merp, row.index)
            if not fresh then
                return false
            end
            self.rows[i] = fresh
            local line = i - self.top
            if line >= 1 and line <= shown then
                self:__needupdate(false, Rect.make(0, HEADER_H + (line - 1) * ROW_H, self.width or 0, ROW_H))
            end
        end
    end
    return true
end

function QuoteList:visibleRows()
    return math.max(1, math.floor(((self.height or 0) - HEADER_H) / ROW_H))
end

function QuoteList:updateScroll()
    local bar = self.owner.scrollbar
    if bar then
        local maxTop = math.max(0, #self.rows - self:visibleRows())
        bar:__setrange(0, maxTop)
        bar:__setpagestep(self:visibleRows())
        self.top = clamp(self.top, 0, maxTop)
        bar:__setvalue(self.top)
    end
end

function QuoteList:onResize(size)
    self.width, self.height = size[1], size[2]
    self:updateScroll()
end

function QuoteList:valueText(row, col)
    local key = col.key
    local v = row[key]
    if key == "code" or key == "name" then
        return v, Colors.code
    end
    if not row.quoted then
        return "--", Colors.dim
    end
    if key == "pct" then
        return v and (string.format("%.2f", v) .. "%") or "--", colorFor(row.last, row.prev)
    elseif key == "volume" or key == "amount" then
        return fmtAmount(v), Colors.text
    elseif key == "change" then
        return fmtNumber(v, row.decimals), colorFor(row.last, row.prev)
    elseif key == "prev" then
        return fmtNumber(v, row.decimals), Colors.text
    end
    return fmtNumber(v, row.decimals), colorFor(v, row.prev)
end

-- The shown rows of an unsorted list take the values of products quoted
-- since the list was read. Only in the whole-list paint that follows a
-- reading: quotes that came with a login then show in the list's first paint
-- instead of at the next look of its timer, and no row is taken without
-- being painted.
function QuoteList:takeQuotesBeforePaint()
    if not self.unpainted then
        return
    end
    self.unpainted = false
    if self.sortKey then
        return
    end
    for line = 1, self:visibleRows() do
        local i = self.top + line
        local row = self.rows[i]
        if not row then
            break
        end
        if (row.merp:__updatetime() or 0) ~= row.time then
            -- A product that lost its values keeps its row until the timer
            -- reads the list again.
            self.rows[i] = quoteRow(row.merp, row.index) or row
        end
    end
end

function QuoteList:onPaint(p)
    self:takeQuotesBeforePaint()
    local w, h = self.width or 0, self.height or 0
    p:__fillrect(Rect.make(0, 0, w, h), Colors.background)
    p:__setfont(T.font, 10)
    p:__fillrect(Rect.make(0, 0, w, HEADER_H), Colors.header)
    local x = 0
    for _, col in ipairs(COLUMNS) do
        local title = col.title
        if self.sortKey == col.key then
            title = title .. (self.sortDesc and " v" or " ^")
        end
        p:__setpen(self.sortKey == col.key and Colors.focus or Colors.text)
        p:__drawtext(Rect.make(x + 4, 0, col.width - 8, HEADER_H), title,
            (col.align or Qt.AlignRight) + Qt.AlignVCenter)
        x = x + col.width
    end
    local shown = self:visibleRows()
    for i = 1, shown do
        local row = self.rows[self.top + i]
        if not row then
            break
        end
        local y = HEADER_H + (i - 1) * ROW_H
        if row.uuid == self.selected then
            p:__fillrect(Rect.make(0, y, w, ROW_H), Colors.selection)
        end
        x = 0
        for _, col in ipairs(COLUMNS) do
            local text, color = self:valueText(row, col)
            p:__setpen(color)
            p:__drawtext(Rect.make(x + 4, y, col.width - 8, ROW_H), text,
                (col.align or Qt.AlignRight) + Qt.AlignVCenter)
            x = x + col.width
        end
        p:__setpen(Colors.grid)
        p:__drawline(0, y + ROW_H - 1, w, y + ROW_H - 1)
    end
    self.painted = (self.painted or 0) + 1
    return true
end

function QuoteList:rowAt(y)
    if y < HEADER_H then
        return nil
    end
    return self.rows[self.top + math.floor((y - HEADER_H) / ROW_H) + 1]
end

function QuoteList:columnAt(x)
    local left = 0
    for _, col in ipairs(COLUMNS) do
        if x >= left and x < left + col.width then
            return col
        end
        left = left + col.width
    end
    return nil
end

function QuoteList:select(row)
    if not row then
        return
    end
    self.selected = row.uuid
    ctrlCall("__selectmerp", row.merp)
    self:__needupdate(false)
end

function QuoteList:selectedRow()
    for i, row in ipairs(self.rows) do
        if row.uuid == self.selected then
            return row, i
        end
    end
    return nil
end

function QuoteList:onMousePress(pos)
    if pos[2] < HEADER_H then
        local col = self:columnAt(pos[1])
        if col then
            if self.sortKey == col.key then
                if self.sortDesc then
                    self.sortDesc = false
                else
                    self.sortKey = nil
                end
            else
                self.sortKey, self.sortDesc = col.key, true
            end
            self:sortRows()
            self:__needupdate(false)
        end
        return
    end
    self:select(self:rowAt(pos[2]))
end

function QuoteList:open(row, kind)
    if row and merpAlive(row.merp) then
        ctrlCall("__onemerp", row.merp:__market(), row.merp:__code(), kind or 11)
    end
end

function QuoteList:onMouseButtonDblClick()
    self:open(self:selectedRow())
end

function QuoteList:onWheel(delta)
    self:scrollTo(self.top - math.floor(delta / 120) * 3)
end

function QuoteList:scrollTo(top)
    top = clamp(top, 0, math.max(0, #self.rows - self:visibleRows()))
    if top ~= self.top then
        self.top = top
        if self.owner.scrollbar then
            self.owner.scrollbar:__setvalue(top)
        end
        self:__needupdate(false)
    end
end

function QuoteList:onKeyPress(key)
    local _, i = self:selectedRow()
    i = i or 0
    local shown = self:visibleRows()
    if key == Qt.Key_Down or key == Qt.Key_Up or key == Qt.Key_PageDown or key == Qt.Key_PageUp then
        local step = (key == Qt.Key_Down and 1) or (key == Qt.Key_Up and -1) or (key == Qt.Key_PageDown and shown)
            or -shown
        local j = clamp(i + step, 1, #self.rows)
        self:select(self.rows[j])
        if j <= self.top then
            self:scrollTo(j - 1)
        elseif j > self.top + shown then
            self:scrollTo(j - shown)
        end
    elseif key == Qt.Key_Return or key == Qt.Key_Enter then
        self:open(self:selectedRow())
    end
end

local MENU_WATCH, MENU_BUY, MENU_SELL, MENU_KLINE, MENU_FENSHI = 1, 2, 3, 4, 5

function QuoteList:onContextMenu(pos)
    local row = self:rowAt(pos[2])
    if not row then
        return
    end
    self:select(row)
    local merp = row.merp
    local watched = merp:__isselfselect()
    local entries = {
        { 1, T.kline, MENU_KLINE },
        { 1, T.fenshi, MENU_FENSHI },
        { 2 },
        { 1, watched and T.removeWatch or T.addWatch, MENU_WATCH },
    }
    if not ctrlCall("__isvisitor") then
        entries[#entries + 1] = { 2 }
        entries[#entries + 1] = { 1, T.buy, MENU_BUY }
        entries[#entries + 1] = { 1, T.sell, MENU_SELL }
    end
    local choice = self:__contextmenu({ 0, "", entries })
    if not merpAlive(merp) then
        return
    end
    if choice == MENU_WATCH then
        merp:__setselfselect(not watched)
    elseif choice == MENU_BUY then
        merp:__starttrade(true)
    elseif choice == MENU_SELL then
        merp:__starttrade(false)
    elseif choice == MENU_KLINE then
        self:open(row, 11)
    elseif choice == MENU_FENSHI then
        self:open(row, FENSHI)
    end
end

-- A page tab under the list.
local PageTab = class(ButtonMeta)

function PageTab:onClick()
    self.owner:requestPage(self.page)
end

local QuoteScrollBar = class(ScrollMeta)

function QuoteScrollBar:onValueChanged(value)
    local list = self.owner.list
    if list and list.top ~= value then
        list.top = value
        list:__needupdate(false)
    end
end

-- The quote-list page built by the program with TrendWindow.new().
TrendWindow = class(WidgetMeta)

local TAB_H = 26
local SCROLL_W = 14

function TrendWindow.new()
    local self = setmetatable({}, TrendWindow)
    makeWidget(WidgetMeta, self, nil, true)
    self.page = 1
    self.tabs = {}
    self.list = QuoteList.create(self, self)
    self.scrollbar = setmetatable({ owner = self }, QuoteScrollBar)
    makeWidget(ScrollMeta, self.scrollbar, self, false)
    self.scrollbar:__setorientation(Qt.Vertical)
    self:__setstylesheet("QWidget#trendwindow { background: black; } QPushButton { color: rgb(200,200,200);"
        .. " background: rgb(36,36,42); border: 1px solid rgb(70,20,20); padding: 2px 10px; }"
        .. " QPushButton:checked { color: rgb(230,190,40); background: rgb(60,20,20); }")
    self:__setobjectname("trendwindow")
    self:buildTabs()
    return self
end

function TrendWindow:onResize(size)
    self.width, self.height = size[1], size[2]
    self:layout()
end

function TrendWindow:layout()
    local w, h = self.width or 0, self.height or 0
    self.list:__setgeometry(Rect.make(0, 0, math.max(0, w - SCROLL_W), math.max(0, h - TAB_H)))
    self.scrollbar:__setgeometry(Rect.make(math.max(0, w - SCROLL_W), 0, SCROLL_W, math.max(0, h - TAB_H)))
    local x = 0
    for _, tab in ipairs(self.tabs) do
        local tw = tab:__strwidth(tab:__text() or "") + 28
        tab:__setgeometry(Rect.make(x, h - TAB_H, tw, TAB_H))
        x = x + tw
    end
end

function TrendWindow:pageCount()
    return #currentPool():marketIds() + 2
end

-- The tabs already made are kept and renamed: a button made and styled
-- under the main window's style sheet costs more than the rest of a login's
-- page change, and a new login usually brings the same markets.
function TrendWindow:buildTabs()
    local pool = currentPool()
    local titles = {}
    for _, id in ipairs(pool:marketIds()) do
        titles[#titles + 1] = textOf(pool:market(id):__name())
    end
    titles[#titles + 1] = T.all
    titles[#titles + 1] = T.watch
    for i = #titles + 1, #self.tabs do
        self.tabs[i]:__close()
        self.tabs[i] = nil
    end
    local made = false
    for i, title in ipairs(titles) do
        local tab = self.tabs[i]
        -- A tab whose button is gone answers no text.
        if not tab or tab:__text() == nil then
            tab = setmetatable({ owner = self, page = i }, PageTab)
            makeWidget(ButtonMeta, tab, self, false)
            tab:__setcheckable(true)
            self.tabs[i] = tab
            made = true
        end
        if tab:__text() ~= title then
            tab:__settext(title)
        end
    end
    -- One exclusive group for all tabs, made again only when a tab joined.
    if made and #self.tabs >= 2 then
        self.tabs[1]:__makefriends(table.unpack(self.tabs, 2))
    end
    self:checkTab()
    self:layout()
end

function TrendWindow:checkTab()
    local tab = self.tabs[self.page]
    if tab then
        tab:__setchecked(true)
    end
end

-- A tab goes through the main window so the page change enters its history;
-- without a main window the page changes here.
function TrendWindow:requestPage(n)
    ctrlCall("__setcurrentpage", n)
    if self.page ~= n then
        self:setCurrentPage(n)
    end
end

-- Program calls ------------------------------------------------------------

function TrendWindow:setMarketsInfo()
    self.page = 1
    self.list.selected = nil
    self.list.top = 0
    self:buildTabs()
    self.list:reload()
end

function TrendWindow:refreshSelfSelect()
    if self.page == self:pageCount() then
        self.list:reload()
    end
end

function TrendWindow:currentPage()
    return self.page
end

function TrendWindow:setCurrentPage(n)
    n = clamp(math.floor(tonumber(n) or 1), 1, self:pageCount())
    if n ~= self.page then
        self.page = n
        self.list.top = 0
    elseif self.list.unpainted then
        -- The page was read and is not painted yet (a login reads it, then
        -- shows it): its paint takes what came since.
        self:checkTab()
        return
    end
    self:checkTab()
    self.list:reload()
end
