-- One chart of one product: the K-line chart of a period 0..8 (candles, volume
-- pillars, MA5/MA10/MA20) or the time-sharing chart of period 9 (price and
-- average line, volume). A chart widget ("gw.meta") is repainted by the
-- program when its product gets a quote or history arrives.
--
-- A quote costs little. The data of the shown bars (the vectors the drawers
-- read) is kept from paint to paint and read again only when the bars shown
-- change (other bars, or a history answer merged into the series, which may
-- rewrite bars in place); a quote inside the newest bar sets that bar's points
-- alone. The picture is kept in a pixmap in two layers: the settled one
-- (background, frame, scales, texts, every bar but the newest) and the newest
-- bar's layer on top (its candle, the last segment of each line, its volume,
-- its values in the title). The settled pixels under the newest bar's layer
-- are kept aside, so a quote puts them back and draws that layer again; the
-- settled layer is drawn again only when the size, the scales or the bars
-- shown change. A whole picture draws the same layers in the same order, so
-- both roads give the same pixels. Every paint copies the picture and adds the
-- crosshair on top, so moving the mouse does not redraw the bars.

FENSHI = 9
local MA_SPANS = { 5, 10, 20 }

Chart = class(ChartMeta)

local TITLE_H = 18
local AXIS_W = 62
local TIME_H = 16
local GAP = 4
local MIN_SPACE, MAX_SPACE = 2, 40

local V = VectorMeta
local vset = V.__set -- called for every value of every bar

-- parent: a widget object table; owner: the window that lays charts out.
function Chart.create(parent, owner)
    local self = setmetatable({}, Chart)
    makeWidget(ChartMeta, self, parent, true)
    self.owner = owner
    self.period = 6
    self.space = 8
    self.offset = 0 -- bars hidden to the right of the view
    self.vectors = {}
    self.dirty = true
    -- Drawing-tool pools by product (see pickTools); tools is the shown one's.
    self.pools = {}
    -- The drawing tools ask the table in field w to rebuild the picture.
    self.w = {
        chart = self,
        invalidateBuffer = function(b)
            b.chart:invalidate()
        end,
    }
    self:__setmousetracking(1)
    return self
end

function Chart:vector(name)
    local v = self.vectors[name]
    if not v then
        v = V.new(0)
        self.vectors[name] = v
    end
    return v
end

function Chart:onEnd()
    for _, v in pairs(self.vectors) do
        V.__release(v)
    end
    self.vectors = {}
    self.xsLayout = nil
    self.pools, self.tools = {}, nil
    for _, name in ipairs({ "back", "buffer", "under" }) do
        if self[name] then
            self[name]:__release()
            self[name] = nil
        end
    end
end

-- Shows a product in a period (9: time-sharing). The view starts at the
-- newest bar.
function Chart:setMerp(merp, period)
    if merp ~= self.merp or period ~= self.period then
        self.offset = 0
        self.cross = nil
        self.drag, self.toolPress = nil, nil
    end
    self.merp = merp
    if period ~= nil then
        self.period = period
    end
    if merp then
        self:__setmerp(merp)
    end
    self:pickTools()
    self:invalidate()
end

function Chart:isFenshi()
    return self.period == FENSHI
end

function Chart:invalidate()
    self.dirty = true
    self:__needupdate(false)
end

function Chart:setSelected(on)
    if self.selected ~= on then
        self.selected = on
        self:invalidate()
    end
end

function Chart:onResize(size)
    self.width, self.height = size[1], size[2]
    self:invalidate()
end

-- Geometry of the current size.
function Chart:areas()
    local w, h = self.width or 0, self.height or 0
    local plotW = math.max(10, w - AXIS_W - 2)
    local body = math.max(20, h - TITLE_H - TIME_H)
    local priceH = math.floor(body * 0.72)
    local volTop = TITLE_H + priceH + GAP
    return {
        left = 1,
        plotW = plotW,
        priceTop = TITLE_H,
        priceH = priceH,
        volTop = volTop,
        volH = math.max(8, body - priceH - GAP),
        timeTop = h - TIME_H,
        axisX = 1 + plotW,
    }
end

-- Asks for history when the period holds none yet, and for older bars when
-- the view reaches the oldest bar.
function Chart:requestData(first)
    local merp = self.merp
    if not merpAlive(merp) then
        return
    end
    local state = merp:__datastate(self.period)
    if state == 0 then
        merp:__trygetdata(self.period)
    elseif state == 2 and first ~= nil and first <= 1 and not self:isFenshi() then
        -- An answer that brought nothing older leaves the earliest bar as it
        -- was: ask once per earliest bar, or the request would repeat forever.
        local it = merp:__iterator(self.period)
        if it then
            it:__setpos(1)
            local earliest = string.format("%d/%d/%s", merp.__uuid, self.period, tostring(it:__date()))
            if earliest ~= self.olderAsked and merp:__trygetdata(self.period) == 1 then
                self.olderAsked = earliest
            end
        end
    end
end

-- Data of the shown bars ----------------------------------------------------
--
-- self.data holds what the picture is drawn from: the bars read, the series
-- vectors the drawers take, and the extremes that set the scales. Its key
-- names everything the vectors depend on besides the newest bar's values; a
-- key that changed reads all bars again, a quote inside the newest bar only
-- sets that bar's points. Extremes and moving averages are kept as they stood
-- before the newest bar, so its points come out exactly as a full reading
-- gives them.
--
-- A changed key does not always mean changed shown bars: older bars arriving
-- shift every position, an answer that changed bars out of view moves the
-- revision. The bars are then read again and compared with those held; when
-- they are the same, the vectors, the scales and the picture (keyed on
-- data.stamp, the key of the reading that set the vectors) stay, and only the
-- newest bar is set again.

-- Brings the data up to date; true when what the chart shows changed.
function Chart:refresh(a)
    local merp = self.merp
    if not merpAlive(merp) then
        if self.data and self.data.key == "none" then
            return false
        end
        self.data = { key = "none", n = 0 }
        return true
    end
    if self:isFenshi() then
        return self:refreshFenshi(a)
    end
    return self:refreshKline(a)
end

-- Reads bars from..to (1-based positions) of the product's series. Given
-- held (the bars a chart holds for the same product, period and columns), it
-- also tells whether the bars read are those: every bar the same but the
-- newest, whose values may have moved while its time stayed.
function Chart:readBars(it, from, to, held)
    local bars, k = {}, 0
    -- Looked up once: the loop runs for every bar shown.
    local data, nextBar = it.__data, it.__next
    local last = to - from + 1
    local same = held ~= nil and #held == last
    it:__setpos(from)
    for i = from, to do
        local d = data(it)
        if not d then
            break
        end
        k = k + 1
        bars[k] = d
        if same then
            -- Compared here, not in a second pass: this runs for every bar.
            local e = held[k]
            if k < last then
                same = d[1] == e[1] and d[2] == e[2] and d[3] == e[3] and d[4] == e[4] and d[5] == e[5]
                    and d[6] == e[6]
            else
                same = d[6] == e[6]
            end
        end
        if i < to and not nextBar(it) then
            break
        end
    end
    return bars, same and k == last
end

-- The time of the bar at a position and the bar at another one.
local function timeAndBar(it, timePos, barPos)
    it:__setpos(timePos)
    local t = it:__date()
    it:__setpos(barPos)
    return t, it:__data()
end

local function sameBar(d, e)
    return d[1] == e[1] and d[2] == e[2] and d[3] == e[3] and d[4] == e[4] and d[5] == e[5] and d[6] == e[6]
end

-- The newest bar again: its points when it changed; true then.
function Chart:updateNewest(data, d, apply)
    local bars = data.bars
    if not d or sameBar(d, bars[#bars]) then
        return false
    end
    apply(self, data, d)
    return true
end

local MA_LEAD = MA_SPANS[#MA_SPANS] - 1

-- Sets bar d's points at position j of the K-line vectors (x its column's
-- centre) and returns the extremes hi, lo and vmax widened by it.
local function setBarPoints(v, j, x, d, hi, lo, vmax)
    vset(v.xs, j, x)
    vset(v.opens, j, d[1])
    vset(v.closes, j, d[2])
    vset(v.highs, j, d[3])
    vset(v.lows, j, d[4])
    vset(v.vols, j, d[5])
    vset(v.dirs, j, d[2] - d[1])
    if d[3] > hi then
        hi = d[3]
    end
    if d[4] < lo then
        lo = d[4]
    end
    if d[5] > vmax then
        vmax = d[5]
    end
    return hi, lo, vmax
end


function Chart:refreshKline(a)
    local merp = self.merp
    local it = merp:__iterator(self.period)
    local count = it and it:__count() or 0
    local visible = math.max(1, math.floor(a.plotW / self.space))
    self.offset = clamp(self.offset, 0, math.max(0, count - 1))
    local last = count - self.offset
    local first = math.max(1, last - visible + 1)
    local from = math.max(1, first - MA_LEAD)
    local since, d
    if count > 0 then
        since, d = timeAndBar(it, from, last)
    end
    -- The data state matters to the picture only without bars (loading or
    -- none): a request going out for older bars keeps the key.
    local state = count > 0 and "bars" or merp:__datastate(self.period)
    local key = table.concat({ "kline", merp.__uuid, self.period, state,
        merp:__revision(self.period), count, first, last, self.space, a.left, tostring(since), d and d[6] or "" }, "|")
    local data = self.data
    if data and data.key == key then
        return data.n > 0 and self:updateNewest(data, d, Chart.setNewestKline)
    end
    if count == 0 then
        self.data = { key = key, stamp = key, kind = "kline", n = 0, count = 0 }
        return true
    end
    -- What the vectors depend on besides the bars read.
    local at = table.concat({ "kline", merp.__uuid, self.period, first - from, self.space, a.left }, "|")
    local bars, held = self:readBars(it, from, last, data and data.n > 0 and data.at == at and data.bars or nil)
    if held then
        data.key, data.count, data.first = key, count, first
        if self.view and self.view.kind == "kline" then
            self.view.first = first
        end
        return self:updateNewest(data, bars[#bars], Chart.setNewestKline)
    end
    self.data = self:readKline(bars, key, at, count, first, from, a)
    return true
end

function Chart:readKline(bars, key, at, count, first, from, a)
    local data = { key = key, stamp = key, at = at, kind = "kline", n = 0, count = count, first = first }
    local skip = first - from
    local n = #bars - skip
    if n <= 0 then
        return data
    end
    local xs, opens, closes = self:vector("xs"), self:vector("opens"), self:vector("closes")
    local highs, lows, vols, dirs = self:vector("highs"), self:vector("lows"), self:vector("vols"), self:vector("dirs")
    for _, v in ipairs({ xs, opens, closes, highs, lows, vols, dirs }) do
        V.__resize(v, n)
    end
    local mas = {}
    for k, span in ipairs(MA_SPANS) do
        mas[k] = self:vector("ma" .. span)
        V.__resize(mas[k], n)
    end
    local vectors = { xs = xs, opens = opens, closes = closes, highs = highs, lows = lows, vols = vols,
        dirs = dirs, mas = mas }
    local space, half = self.space, math.floor(self.space / 2)
    local x0 = a.left - space + half
    -- The columns depend on the layout alone: a new bar, a scroll or a
    -- history answer that keeps the number of bars shown keeps them.
    local layout = table.concat({ n, x0, space }, "|")
    local keptXs = self.xsLayout and self.xsLayout.vector == xs and self.xsLayout.key == layout
    self.xsLayout = nil -- until every column is set
    local span1, span2, span3 = MA_SPANS[1], MA_SPANS[2], MA_SPANS[3]
    local ma1, ma2, ma3 = mas[1], mas[2], mas[3]
    local sum1, sum2, sum3 = 0, 0, 0
    local hi, lo, vmax = -math.huge, math.huge, 0
    -- Every bar but the newest; setNewestKline adds that one the same way.
    for i = 1, #bars - 1 do
        local d = bars[i]
        local close = d[2]
        sum1, sum2, sum3 = sum1 + close, sum2 + close, sum3 + close
        if i > span1 then
            sum1 = sum1 - bars[i - span1][2]
        end
        if i > span2 then
            sum2 = sum2 - bars[i - span2][2]
        end
        if i > span3 then
            sum3 = sum3 - bars[i - span3][2]
        end
        if i > skip then
            -- nil before the span is full: the vector keeps no value there.
            local j = i - skip
            vset(ma1, j, i >= span1 and sum1 / span1 or nil)
            vset(ma2, j, i >= span2 and sum2 / span2 or nil)
            vset(ma3, j, i >= span3 and sum3 / span3 or nil)
            -- setBarPoints written out: a call per bar costs more than its body.
            local open, high, low, vol = d[1], d[3], d[4], d[5]
            if not keptXs then
                vset(xs, j, x0 + j * space)
            end
            vset(opens, j, open)
            vset(closes, j, close)
            vset(highs, j, high)
            vset(lows, j, low)
            vset(vols, j, vol)
            vset(dirs, j, close - open)
            if high > hi then
                hi = high
            end
            if low < lo then
                lo = low
            end
            if vol > vmax then
                vmax = vol
            end
        end
    end
    self.xsLayout = { vector = xs, key = layout }
    data.bars, data.skip, data.n = bars, skip, n
    data.x0, data.space = x0, space
    data.sums = { sum1, sum2, sum3 }
    data.settled = { hi, lo, vmax }
    data.vectors = vectors
    self:setNewestKline(data, bars[#bars])
    return data
end

-- Sets the newest bar's points and the extremes with it.
function Chart:setNewestKline(data, d)
    local bars, n = data.bars, data.n
    local i = #bars
    bars[i] = d
    local v = data.vectors
    local close = d[2]
    local maValues = {}
    for k, span in ipairs(MA_SPANS) do
        local sum = data.sums[k] + close
        if i > span then
            sum = sum - bars[i - span][2]
        end
        local m = i >= span and sum / span or nil
        vset(v.mas[k], n, m)
        maValues[k] = m
    end
    data.maValues = maValues
    local s = data.settled
    local hi, lo, vmax = setBarPoints(v, n, data.x0 + n * data.space, d, s[1], s[2], s[3])
    data.scale = { hi, lo, vmax }
end

function Chart:refreshFenshi(a)
    local merp = self.merp
    local it = merp:__iterator(FENSHI)
    local count = it and it:__count() or 0
    local center = merp:__closeprice() or 0
    local since, d
    if count > 0 then
        since, d = timeAndBar(it, 1, count)
        if center <= 0 then
            -- Without a previous close the first minute's price is the middle.
            it:__setpos(1)
            center = it:__data()[2]
        end
    end
    -- As for K-lines: the data state matters only without bars.
    local state = count > 0 and "bars" or merp:__datastate(FENSHI)
    local key = table.concat({ "fenshi", merp.__uuid, state, merp:__revision(FENSHI), count,
        center, a.left, a.plotW, tostring(since), d and d[6] or "" }, "|")
    local data = self.data
    if data and data.key == key then
        return data.n > 0 and self:updateNewest(data, d, Chart.setNewestFenshi)
    end
    if count == 0 then
        self.data = { key = key, stamp = key, kind = "fenshi", n = 0, count = 0, first = 1 }
        return true
    end
    local at = table.concat({ "fenshi", merp.__uuid, center, a.left, a.plotW }, "|")
    local bars, held = self:readBars(it, 1, count, data and data.n > 0 and data.at == at and data.bars or nil)
    if held then
        data.key, data.count = key, count
        return self:updateNewest(data, bars[#bars], Chart.setNewestFenshi)
    end
    self.data = self:readFenshi(bars, key, at, count, center, a)
    return true
end

function Chart:readFenshi(bars, key, at, count, center, a)
    local data = { key = key, stamp = key, at = at, kind = "fenshi", n = 0, count = count, first = 1 }
    local n = #bars
    if n == 0 then
        return data
    end
    local open, minutes = self:tradingDay(bars[n][6])
    local xs, prices, avgs = self:vector("xs"), self:vector("prices"), self:vector("avgs")
    self.xsLayout = nil -- minute columns, not the K-line's
    local vols, dirs = self:vector("vols"), self:vector("dirs")
    for _, v in ipairs({ xs, prices, avgs, vols, dirs }) do
        V.__resize(v, n)
    end
    data.bars, data.skip, data.n = bars, 0, n
    data.open, data.minutes, data.center = open, minutes, center
    data.left, data.plotW = a.left, a.plotW
    data.vectors = { xs = xs, prices = prices, avgs = avgs, vols = vols, dirs = dirs }
    local dev, vmax = 0, 0
    for j = 1, n - 1 do
        dev, vmax = self:setFenshiPoint(data, j, bars[j], dev, vmax)
    end
    data.settled = { dev, vmax }
    self:setNewestFenshi(data, bars[n])
    return data
end

-- Sets the points of minute j; returns the extremes with it.
function Chart:setFenshiPoint(data, j, d, dev, vmax)
    local v, center = data.vectors, data.center
    local minute = clamp(math.floor((d[6] - data.open) / 60), 0, data.minutes)
    vset(v.xs, j, data.left + math.floor(minute * (data.plotW - 1) / data.minutes))
    vset(v.prices, j, d[2])
    -- A minute without an average price is a gap, not last picture's value.
    local avg = d[1] and d[1] > 0 and d[1] or nil
    vset(v.avgs, j, avg)
    if avg then
        dev = math.max(dev, math.abs(avg - center))
    end
    vset(v.vols, j, d[5])
    vset(v.dirs, j, d[2] - (j > 1 and data.bars[j - 1][2] or center))
    dev = math.max(dev, math.abs(d[3] - center), math.abs(d[4] - center))
    return dev, math.max(vmax, d[5])
end

function Chart:setNewestFenshi(data, d)
    data.bars[data.n] = d
    local dev, vmax = self:setFenshiPoint(data, data.n, d, data.settled[1], data.settled[2])
    data.scale = { dev, vmax }
end

local function sameScale(s, t)
    if not s or not t or #s ~= #t then
        return s == t
    end
    for i = 1, #s do
        if s[i] ~= t[i] then
            return false
        end
    end
    return true
end

-- Painting ------------------------------------------------------------------

function Chart:onPaint(paint)
    local w, h = self.width or 0, self.height or 0
    if w <= 0 or h <= 0 then
        local s = self:__size()
        if s then
            self.width, self.height = s[1], s[2]
            w, h = s[1], s[2]
        end
    end
    if w <= 0 or h <= 0 then
        return true
    end
    local a = self:areas()
    local changed = self:refresh(a)
    local data = self.data
    local sig = table.concat({ w, h, self.selected and 1 or 0, data.stamp or data.key }, "|")
    if self.dirty or sig ~= self.sig or not self.buffer or not sameScale(data.scale, self.drawnScale) then
        self:rebuild(w, h, a, sig)
        self.sig = sig
        self.drawnScale = data.scale
        self.dirty = false
    elseif changed then
        if self.newest and not self.tools then
            self:requestData(data.kind == "kline" and data.first or nil)
            self:drawNewest(true)
        else
            -- Figures lie over the newest bar: the picture is drawn again.
            self:rebuild(w, h, a, sig)
        end
    end
    if self.buffer then
        paint:__drawpixmap(0, 0, self.buffer)
    else
        paint:__fillrect(Rect.make(0, 0, w, h), Colors.background)
    end
    if self.tools then
        self:drawFigures(paint, a, true)
    end
    self:drawCross(paint)
    self.paints = (self.paints or 0) + 1
    return true
end

-- A pixmap of the size, the one given when it has that size already.
local function pixmapOfSize(pixmap, w, h)
    if pixmap then
        local s = pixmap:__size()
        if s and s[1] == w and s[2] == h then
            return pixmap
        end
        pixmap:__release()
    end
    return PixmapMeta.new(w, h)
end

-- The whole picture: the settled layer, then the newest bar's layer after
-- keeping aside the pixels it covers. The settled layer starts from a copy of
-- the back: background, frame, grid, texts, drawn again only when the size,
-- the bars shown or the scales change. No bar reaches into the texts, so
-- drawing the bars after them gives the same pixels as before them.
function Chart:rebuild(w, h, a, sig)
    self.rebuilds = (self.rebuilds or 0) + 1
    local data = self.data
    if merpAlive(self.merp) then
        self:requestData(data.kind == "kline" and data.first or nil)
    end
    if not self.back or sig ~= self.backSig or not sameScale(data.scale, self.backScale) then
        self:drawBack(w, h, a)
        self.backSig, self.backScale = sig, data.scale
    end
    self.buffer = pixmapOfSize(self.buffer, w, h)
    local p = self.buffer and self.back and self.buffer:__startpaint()
    if not p then
        return
    end
    p:__drawpixmap(0, 0, self.back)
    p:__setfont(T.font, 9)
    self.newest = nil
    local scale = self.scale
    if scale then
        self:drawBars(p, a, scale.y0, scale.dpp, scale.half, false)
        self:setNewest(a, scale.y0, scale.dpp, scale.half, scale.decimals, scale.titleX)
    end
    self.buffer:__endpaint()
    if self.newest then
        self:keepUnderNewest(w, h)
        self:drawNewest(false)
    end
end

-- Draws the lines, bars and volumes: all but the newest bar (newest false)
-- or the newest bar's part alone (newest true).
function Chart:drawBars(p, a, y0, dpp, half, newest)
    local data = self.data
    local v = data.vectors
    local line = newest and p.__drawcurline or p.__drawoldline
    if data.kind == "fenshi" then
        p:__setpen(Colors.price)
        line(p, v.xs, v.prices, y0, dpp)
        p:__setpen(Colors.avg)
        line(p, v.xs, v.avgs, y0, dpp)
        self:drawVolumes(p, a, v, data.scale[2], 0, newest)
    else
        p:__drawkline(v.xs, v.opens, v.closes, v.highs, v.lows, y0, dpp, 0, Colors.up, Colors.down, half, 1, newest)
        for k in ipairs(MA_SPANS) do
            p:__setpen(Colors.ma[k])
            line(p, v.xs, v.mas[k], y0, dpp)
        end
        self:drawVolumes(p, a, v, data.scale[3], half, newest)
    end
end

-- The back of the picture; self.scale tells the bars' scales (nil without bars).
function Chart:drawBack(w, h, a)
    self.back = pixmapOfSize(self.back, w, h)
    local p = self.back and self.back:__startpaint()
    self.scale = nil
    self.view = nil
    if not p then
        return
    end
    p:__fillrect(Rect.make(0, 0, w, h), Colors.background)
    p:__setfont(T.font, 9)
    self:drawFrame(p)
    local data = self.data
    if not merpAlive(self.merp) then
        p:__setpen(Colors.dim)
        p:__drawtext(Rect.make(0, 0, w, h), T.noProduct, Qt.AlignCenter)
    elseif data.n == 0 then
        self:drawNoBars(p, a, self:titleHead(self:isFenshi() and T.fenshi or T.periods[self.period]))
    elseif data.kind == "fenshi" then
        self:drawFenshi(p, a, data)
    else
        self:drawKline(p, a, data)
    end
    self.back:__endpaint()
end

-- Copies the pixels the newest bar's layer covers into self.under.
function Chart:keepUnderNewest(w, h)
    self.under = pixmapOfSize(self.under, w, h)
    local p = self.under and self.under:__startpaint()
    if not p then
        return
    end
    for _, r in ipairs(self.newest.regions) do
        p:__drawpixmap({ self.buffer, dst = r, src = r })
    end
    self.under:__endpaint()
end

-- Draws the newest bar's layer; restore first puts back the settled pixels
-- under the one drawn before.
function Chart:drawNewest(restore)
    local p = self.buffer:__startpaint()
    if not p then
        return
    end
    if restore then
        for _, r in ipairs(self.newest.regions) do
            p:__drawpixmap({ self.under, dst = r, src = r })
        end
    end
    p:__setfont(T.font, 9)
    local data, newest = self.data, self.newest
    self:drawBars(p, newest.a, newest.y0, newest.dpp, newest.half, true)
    if data.kind == "fenshi" then
        local d = data.bars[data.n]
        if newest.titleX then
            self:drawTitle(p, {
                { T.price .. " " .. fmtNumber(d[2], newest.decimals), colorFor(d[2], data.center) },
                { T.average .. " " .. fmtNumber(d[1], newest.decimals), Colors.avg },
            }, newest.titleX)
        end
    elseif newest.titleX then
        self:drawTitle(p, self:barValues(data.bars[#data.bars], newest.decimals, data.maValues), newest.titleX)
    end
    if self.tools then
        self:drawFigures(p, newest.a, false)
    end
    self.buffer:__endpaint()
end

-- What the newest bar's layer needs besides the data, and the pixels it may
-- cover: the columns from the bar before it to its right edge, and the title
-- from its values on.
function Chart:setNewest(a, y0, dpp, half, decimals, titleX)
    local data = self.data
    local xs = data.vectors.xs
    local xn = V.__get(xs, data.n)
    local w, h = self.width, self.height
    local left = math.max(0, math.min(data.n > 1 and V.__get(xs, data.n - 1) or xn, xn - half) - 2)
    local right = math.min(w - 1, xn + half + 2)
    local regions = { Rect.make(left, 0, math.max(0, right - left + 1), h) }
    if titleX then
        local from = math.max(0, titleX - 4)
        regions[2] = Rect.make(from, 0, math.max(0, w - from), math.min(h, TITLE_H + 4))
    end
    self.newest = { a = a, y0 = y0, dpp = dpp, half = half, decimals = decimals, titleX = titleX,
        regions = regions }
end

function Chart:drawFrame(p)
    local a = self:areas()
    p:__setpen(self.selected and Colors.focus or Colors.frame)
    p:__drawrect(Rect.make(0, 0, (self.width or 1), (self.height or 1)))
    p:__setpen(Colors.frame)
    p:__drawline(a.axisX, a.priceTop, a.axisX, a.timeTop)
    p:__drawline(0, a.priceTop, a.axisX + AXIS_W, a.priceTop)
    p:__drawline(0, a.volTop - 2, a.axisX + AXIS_W, a.volTop - 2)
    p:__drawline(0, a.timeTop, a.axisX + AXIS_W, a.timeTop)
    return a
end

-- Title entries from x on (4 when not given); returns where the next one
-- goes, or nil once past the right edge.
function Chart:drawTitle(p, texts, x)
    x = x or 4
    for _, t in ipairs(texts) do
        p:__setpen(t[2] or Colors.text)
        p:__drawtext(x, TITLE_H - 5, t[1])
        x = x + p:__strwidth(t[1]) + 8
        if x > (self.width or 0) then
            return nil
        end
    end
    return x
end

-- The title's first entries: the product and what the chart shows of it.
function Chart:titleHead(what)
    local merp = self.merp
    return { { textOf(merp:__name()), Colors.code }, { textOf(merp:__code()), Colors.code }, { what, Colors.text } }
end

-- No bars to plot yet: the title and whether the history is on its way.
function Chart:drawNoBars(p, a, title)
    self:drawTitle(p, title)
    p:__setpen(Colors.dim)
    local state = self.merp:__datastate(self.period)
    p:__drawtext(Rect.make(0, a.priceTop, a.plotW, a.priceH), state == 3 and T.noData or T.loading, Qt.AlignCenter)
end

-- Volume pillars scaled to the largest volume shown: the settled ones, or the
-- newest one.
function Chart:drawVolumes(p, a, v, vmax, half, newest)
    local vdpp = math.max(vmax, 1) / math.max(1, a.volH - 2)
    local vy0 = math.max(vmax, 1) + (a.volTop + 2) * vdpp
    local baseY = a.volTop + a.volH - 1
    p:__drawpillar(v.xs, v.vols, v.dirs, vy0, vdpp, half, Colors.up, Colors.down, baseY, newest)
end

-- Grid lines and labels of a price scale on the right axis.
function Chart:drawPriceAxis(p, a, top, height, hi, lo, decimals)
    local steps = math.max(1, math.floor(height / 30))
    p:__setpen(Colors.grid, 1, Qt.DotLine)
    for i = 0, steps do
        local y = top + math.floor(i * (height - 1) / steps)
        p:__drawline(a.left, y, a.axisX, y)
    end
    p:__setpen(Colors.text)
    for i = 0, steps do
        local y = top + math.floor(i * (height - 1) / steps)
        local v = hi - (hi - lo) * i / steps
        p:__drawtext(Rect.make(a.axisX + 3, y - 7, AXIS_W - 4, 14), fmtNumber(v, decimals),
            Qt.AlignLeft + Qt.AlignVCenter)
    end
end

local function periodTimeFormat(period)
    if period >= 6 and period <= 8 then
        return "%Y-%m-%d"
    end
    return "%m-%d %H:%M"
end

-- The back of the K-line chart: the price scale, the volume and time labels
-- and the title's head.
function Chart:drawKline(p, a, data)
    local decimals = self.merp:__precision() or 2
    local n, bars, skip, v = data.n, data.bars, data.skip, data.vectors
    local hi, lo, vmax = data.scale[1], data.scale[2], data.scale[3]
    if hi - lo < 1e-9 then
        local pad = math.max(math.abs(hi) * 0.01, 0.01)
        hi, lo = hi + pad, lo - pad
    end
    local margin = 4
    local dpp = (hi - lo) / math.max(1, a.priceH - 2 * margin)
    local y0 = hi + (a.priceTop + margin) * dpp
    local half = self.space >= 4 and math.floor(self.space * 0.35) or 0
    self:drawPriceAxis(p, a, a.priceTop + margin, a.priceH - 2 * margin, hi, lo, decimals)
    p:__setpen(Colors.text)
    p:__drawtext(Rect.make(a.axisX + 3, a.volTop, AXIS_W - 4, 14), fmtAmount(vmax), Qt.AlignLeft)
    -- Time labels under the first, middle and last bar.
    local fmt = periodTimeFormat(self.period)
    p:__setpen(Colors.dim)
    for _, j in ipairs({ 1, math.floor((n + 1) / 2), n }) do
        local t = bars[j + skip][6]
        local text = os.date(fmt, t)
        local x = clamp(V.__get(v.xs, j) - 40, 0, math.max(0, a.plotW - 80))
        p:__drawtext(Rect.make(x, a.timeTop + 1, 80, TIME_H - 1), text, Qt.AlignCenter)
    end
    self.view = {
        kind = "kline",
        first = data.first,
        n = n,
        bars = bars,
        skip = skip,
        y0 = y0,
        dpp = dpp,
        decimals = decimals,
        areas = a,
    }
    -- Title: product and period here, the newest bar's values in its layer.
    local titleX = self:drawTitle(p, self:titleHead(T.periods[self.period]))
    self.scale = { y0 = y0, dpp = dpp, half = half, decimals = decimals, titleX = titleX }
end

-- The newest bar's values and the moving averages for the title.
function Chart:barValues(d, decimals, maValues)
    local texts = {}
    local c = colorFor(d[2], d[1])
    texts[#texts + 1] = { T.open .. " " .. fmtNumber(d[1], decimals), c }
    texts[#texts + 1] = { T.high .. " " .. fmtNumber(d[3], decimals), c }
    texts[#texts + 1] = { T.low .. " " .. fmtNumber(d[4], decimals), c }
    texts[#texts + 1] = { T.close .. " " .. fmtNumber(d[2], decimals), c }
    for k, span in ipairs(MA_SPANS) do
        if maValues and maValues[k] then
            texts[#texts + 1] = { "MA" .. span .. " " .. fmtNumber(maValues[k], decimals), Colors.ma[k] }
        end
    end
    return texts
end

-- Opening of the trading day that holds t: local midnight plus the opening
-- slot of that weekday, a day earlier when t lies before it.
function Chart:tradingDay(t)
    local slot, span = self.merp:__openclosetime(math.floor(t))
    slot, span = slot or 14, span or 42
    if span <= 0 then
        span = 48
    end
    local d = os.date("*t", t)
    local open = os.time({ year = d.year, month = d.month, day = d.day, hour = 0, min = 0, sec = 0 }) + slot * 1800
    if open > t then
        open = open - 86400
    end
    return open, span * 30
end

-- The back of the time-sharing chart of the current trading day: the price
-- scale with the previous close, the time labels and the title's head.
function Chart:drawFenshi(p, a, data)
    local decimals = self.merp:__precision() or 2
    local center, open, minutes = data.center, data.open, data.minutes
    local dev = data.scale[1]
    if dev < 1e-9 then
        dev = math.max(math.abs(center) * 0.01, 0.01)
    end
    dev = dev * 1.05
    local hi, lo = center + dev, center - dev
    local margin = 2
    local dpp = (hi - lo) / math.max(1, a.priceH - 2 * margin)
    local y0 = hi + (a.priceTop + margin) * dpp
    self:drawPriceAxis(p, a, a.priceTop + margin, a.priceH - 2 * margin, hi, lo, decimals)
    -- The previous close across the middle.
    local yc = math.floor((y0 - center) / dpp)
    p:__setpen(Colors.frame, 1, Qt.DashLine)
    p:__drawline(a.left, yc, a.axisX, yc)
    -- Times of the opening, the middle and the close of the day.
    p:__setpen(Colors.dim)
    for _, m in ipairs({ 0, math.floor(minutes / 2), minutes }) do
        local x = clamp(a.left + math.floor(m * (a.plotW - 1) / minutes) - 25, 0, math.max(0, a.plotW - 50))
        p:__drawtext(Rect.make(x, a.timeTop + 1, 50, TIME_H - 1), os.date("%H:%M", open + m * 60), Qt.AlignCenter)
    end
    local titleX = self:drawTitle(p, self:titleHead(T.fenshi))
    self.view = {
        kind = "fenshi",
        first = 1,
        n = data.n,
        bars = data.bars,
        skip = 0,
        y0 = y0,
        dpp = dpp,
        decimals = decimals,
        areas = a,
        open = open,
        minutes = minutes,
        center = center,
    }
    self.scale = { y0 = y0, dpp = dpp, half = 0, decimals = decimals, titleX = titleX }
end

-- The bar (index into the view, 1..n) under a pixel column.
function Chart:barAt(x)
    local v = self.view
    if not v or v.n == 0 then
        return nil
    end
    if v.kind == "fenshi" then
        local best, bestDist = nil, math.huge
        local xs = self.vectors.xs
        for j = 1, v.n do
            local dist = math.abs(V.__get(xs, j) - x)
            if dist < bestDist then
                best, bestDist = j, dist
            end
        end
        return best
    end
    return clamp(math.floor((x - v.areas.left) / self.space) + 1, 1, v.n)
end

function Chart:drawCross(p)
    local v = self.view
    local c = self.cross
    if not v or not c then
        return
    end
    local a = v.areas
    local j = self:barAt(c[1])
    if not j then
        return
    end
    local d = v.bars[j + v.skip]
    local x = V.__get(self.vectors.xs, j)
    p:__setpen(Colors.cross, 1, Qt.DotLine)
    p:__drawline(x, a.priceTop, x, a.timeTop)
    local y = c[2]
    if y > a.priceTop and y < a.priceTop + a.priceH then
        p:__drawline(a.left, y, a.axisX, y)
        local price = v.y0 - y * v.dpp
        p:__fillrect(Rect.make(a.axisX + 1, y - 8, AXIS_W - 2, 16), Colors.tipBack)
        p:__setpen(Colors.cross)
        p:__drawtext(Rect.make(a.axisX + 3, y - 8, AXIS_W - 4, 16), fmtNumber(price, v.decimals),
            Qt.AlignLeft + Qt.AlignVCenter)
    end
    -- The bar's values in a box at the top-left of the plot.
    local fmt = v.kind == "fenshi" and "%H:%M" or periodTimeFormat(self.period)
    local lines = { os.date(fmt, d[6]) }
    if v.kind == "fenshi" then
        lines[#lines + 1] = T.price .. " " .. fmtNumber(d[2], v.decimals)
        lines[#lines + 1] = T.average .. " " .. fmtNumber(d[1], v.decimals)
    else
        lines[#lines + 1] = T.open .. " " .. fmtNumber(d[1], v.decimals)
        lines[#lines + 1] = T.high .. " " .. fmtNumber(d[3], v.decimals)
        lines[#lines + 1] = T.low .. " " .. fmtNumber(d[4], v.decimals)
        lines[#lines + 1] = T.close .. " " .. fmtNumber(d[2], v.decimals)
    end
    lines[#lines + 1] = T.volume .. " " .. fmtAmount(d[5])
    local boxW, boxH = 110, #lines * 14 + 4
    local bx = (c[1] < a.plotW / 2) and (a.axisX - boxW - 2) or (a.left + 2)
    p:__fillrect(Rect.make(bx, a.priceTop + 2, boxW, boxH), Colors.tipBack)
    p:__setpen(Colors.cross)
    for i, line in ipairs(lines) do
        p:__drawtext(Rect.make(bx + 4, a.priceTop + 4 + (i - 1) * 14, boxW - 8, 14), line, Qt.AlignLeft)
    end
end

-- Mouse and keys --------------------------------------------------------

-- Figures are made, grabbed, moved and selected with the left button alone;
-- the right button only asks for a menu, which comes as a context-menu event
-- of its own. toolPress says the figures heard this press: a drag that
-- scrolls the chart takes it back, so they hear neither its further moves nor
-- its release, which would otherwise select the figure it ends on.
function Chart:onMousePress(pos, left, modifiers)
    if self.owner and self.owner.selectChart then
        self.owner:selectChart(self)
    end
    if not left then
        return
    end
    if self.tools then
        self.toolPress = true
        local taken = DrawTools.__mousePress(self.tools, pos[1], pos[2], modifiers)
        -- A press beside the figures deselects them: the picture changes too.
        self:invalidate()
        if taken then
            return
        end
    end
    if not self:isFenshi() then
        self.drag = { x = pos[1], offset = self.offset }
    end
end

function Chart:onMouseRelease(pos, left)
    if not left then
        return
    end
    self.drag = nil
    local heard = self.toolPress
    self.toolPress = nil
    if heard and self.tools and DrawTools.__mouseRelease(self.tools, pos[1], pos[2], self) then
        self:invalidate()
    end
end

function Chart:onMouseMove(pos)
    self.cross = { pos[1], pos[2] }
    local drag = self.drag
    if drag then
        local offset = math.max(0, drag.offset + math.floor((pos[1] - drag.x) / self.space))
        if offset ~= self.offset then
            self.offset = offset
            self.dirty = true
            self.toolPress = nil
        end
    end
    if self.toolPress and self.tools and DrawTools.__mouseMove(self.tools, pos[1], pos[2], self) then
        self.dirty = true
    end
    self:__needupdate(false)
end

function Chart:onLeave()
    self.cross = nil
    self:__needupdate(false)
end

function Chart:onMouseButtonDblClick()
    if self.owner and self.owner.toggleSingle then
        self.owner:toggleSingle(self)
    end
end

-- Wheel: zoom the K-line chart (bar spacing); dragging with the left button
-- and the arrow keys scroll it.
function Chart:onWheel(delta)
    if self:isFenshi() or delta == 0 then
        return
    end
    self:zoom(delta > 0 and 1 or -1)
end

function Chart:zoom(direction)
    local space = self.space
    if direction > 0 then
        space = space < 6 and space + 1 or math.floor(space * 1.25 + 0.5)
    else
        space = space <= 6 and space - 1 or math.floor(space / 1.25 + 0.5)
    end
    space = clamp(space, MIN_SPACE, MAX_SPACE)
    if space ~= self.space then
        self.space = space
        self:invalidate()
    end
end

-- Positive n shows older bars.
function Chart:scroll(n)
    local offset = math.max(0, self.offset + n)
    if offset ~= self.offset then
        self.offset = offset
        self:invalidate()
    end
end

function Chart:onKeyPress(key)
    if key == Qt.Key_Up then
        self:zoom(1)
    elseif key == Qt.Key_Down then
        self:zoom(-1)
    elseif key == Qt.Key_Left then
        self:scroll(1)
    elseif key == Qt.Key_Right then
        self:scroll(-1)
    elseif key == Qt.Key_PageUp then
        self:scroll(20)
    elseif key == Qt.Key_PageDown then
        self:scroll(-20)
    elseif key == Qt.Key_End then
        self.offset = 0
        self:invalidate()
    elseif key == Qt.Key_Delete and self.tools then
        DrawTools.__deleteAllElementSelected(self.tools)
        self:invalidate()
    elseif key == Qt.Key_Escape then
        self.cross = nil
        self:__needupdate(false)
    end
end

function Chart:onContextMenu(pos)
    if self.tools and DrawTools.__contextMenu(self.tools, pos[1], pos[2], self) then
        self:invalidate()
        return
    end
    if self.owner and self.owner.chartMenu then
        self.owner:chartMenu(self)
    end
end

function Chart:onToolTip(pos)
    if self.tools then
        local tip = DrawTools.__toolTip(self.tools, pos[1], pos[2])
        if tip and tip ~= "" then
            return tip
        end
    end
    return nil
end

-- Drawing tools -----------------------------------------------------------

-- Figures take the settings of this panel ("aa.meta" widget object) from now
-- on.
function Chart:attachTools(panel)
    if self.toolPanel then
        return
    end
    self.toolPanel = panel
    self:pickTools()
    self:invalidate()
end

-- Figures belong to the product they were drawn on: lines at one product's
-- prices mean nothing over another's bars. So the chart keeps one pool per
-- product it has shown with the tools on, made the first time, and shows the
-- pool of its product. Products are told apart by market and code, which a
-- new login keeps.
function Chart:pickTools()
    local pool
    local merp = self.merp
    if self.toolPanel and merpAlive(merp) and DrawTools and DrawTools.__getInstant then
        local key = tostring(merp:__market()) .. "/" .. textOf(merp:__code())
        pool = self.pools[key]
        if not pool then
            pool = DrawTools.__getInstant(self.toolPanel)
            self.pools[key] = pool
        end
    end
    if pool ~= self.tools then
        self.tools = pool
        self.toolPress = nil
        -- The scale of the picture shown, until the next one is built.
        if pool and self.view then
            self:prepareTools(self.view.areas)
        end
    end
end

function Chart:armTool(kind)
    if self.tools then
        DrawTools.__registerAAnalysisAlgorithm(self.tools, kind)
    end
end

-- Where figures may paint: the price pane inside its frame lines.
local function plotRect(a)
    return Rect.make(a.left, a.priceTop + 1, a.plotW, a.priceH - 1)
end

-- The column of a minute of the time-sharing chart, as its points are placed;
-- minutes may be fractions or lie outside the day.
local function minuteColumn(v, minutes)
    local a = v.areas
    return a.left + math.floor(minutes * (a.plotW - 1) / v.minutes)
end

function Chart:prepareTools(a)
    local v = self.view
    DrawTools.__setRect(self.tools, plotRect(a))
    if v and v.kind == "fenshi" then
        DrawTools.__setSpace(self.tools, (a.plotW - 1) / v.minutes)
    else
        DrawTools.__setSpace(self.tools, self.space)
    end
    if v then
        DrawTools.__setPriceAtY0(self.tools, v.y0)
        DrawTools.__setPriceAtPerPix(self.tools, v.dpp)
    end
end

-- Paints the figures, clipped to the plot: the ones at rest into the picture
-- (foreground false), or the one being drawn, moved or asked about over it.
function Chart:drawFigures(p, a, foreground)
    p:__save()
    p:__setcliprect(plotRect(a))
    if foreground then
        DrawTools.__drawForeground(self.tools, p)
    else
        self:prepareTools(a)
        DrawTools.__draw(self.tools, p, self)
    end
    p:__restore()
end

-- Conversions the drawing tools call: they return the chart itself first.
-- Outside the bars they are extrapolated with the bar length of the view, so
-- an anchor placed there keeps its column.
local function barStep(v)
    return v.n > 1 and (v.bars[v.n + v.skip][6] - v.bars[v.skip + 1][6]) / (v.n - 1) or 60
end

function Chart:getTimeFromX(x)
    local v = self.view
    if not v or v.n == 0 then
        return self, nil
    end
    if v.kind == "fenshi" then
        -- The minute whose column is nearest; of minutes sharing a column the
        -- first, so a column leads back to itself.
        local a = v.areas
        local m = math.ceil((x - a.left) * v.minutes / math.max(1, a.plotW - 1))
        if x - minuteColumn(v, m - 1) < minuteColumn(v, m) - x then
            m = m - 1
        end
        return self, v.open + m * 60
    end
    local j = math.floor((x - v.areas.left) / self.space) + 1
    if j >= 1 and j <= v.n then
        return self, v.bars[j + v.skip][6]
    end
    return self, math.floor(v.bars[v.n + v.skip][6] + (j - v.n) * barStep(v))
end

function Chart:getXFromTime(t)
    local v = self.view
    if not v or v.n == 0 or not merpAlive(self.merp) then
        return self, nil
    end
    if v.kind == "fenshi" then
        return self, minuteColumn(v, (t - v.open) / 60)
    end
    local it = self.merp:__iterator(self.period, t)
    if not it then
        return self, nil
    end
    local pos = it:__pos()
    local j = pos - v.first + 1
    -- Past the newest or before the oldest bar held, the search stops at that
    -- bar; the added second makes up for the fraction getTimeFromX cut off.
    local held = it:__data()[6]
    if (t > held and pos == it:__count()) or (t < held and pos == 1) then
        j = j + math.floor((t - held + 1) / barStep(v))
    end
    return self, v.areas.left + (j - 1) * self.space + math.floor(self.space / 2)
end
