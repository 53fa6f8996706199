-- The global "datapool": the program makes it with DataPoolMeta.new() when a
-- login starts and writes each market's table under its market id; every
-- market table holds its products in "merps" (1, 2, ... in the order of the
-- login answer). The methods here read it in a stable order.

DataPoolMeta = {}
DataPoolMeta.__index = DataPoolMeta

function DataPoolMeta.new()
    return setmetatable({}, DataPoolMeta)
end

-- Market ids in ascending order.
function DataPoolMeta:marketIds()
    local ids = {}
    for id, market in pairs(self) do
        if type(id) == "number" and type(market) == "table" then
            ids[#ids + 1] = id
        end
    end
    table.sort(ids)
    return ids
end

function DataPoolMeta:market(id)
    local m = rawget(self, id)
    if type(m) == "table" then
        return m
    end
    return nil
end

-- The products of one market in their listing order.
function DataPoolMeta:merps(id)
    local m = self:market(id)
    local list = {}
    if m and type(m.merps) == "table" then
        for i = 1, #m.merps do
            list[#list + 1] = m.merps[i]
        end
    end
    return list
end

-- Every product of every market, markets in id order.
function DataPoolMeta:allMerps()
    local list = {}
    for _, id in ipairs(self:marketIds()) do
        for _, p in ipairs(self:merps(id)) do
            list[#list + 1] = p
        end
    end
    return list
end

function DataPoolMeta:find(marketId, code)
    for _, p in ipairs(self:merps(marketId)) do
        if p:__code() == code then
            return p
        end
    end
    return nil
end

-- The products on the watch list, in market and listing order.
function DataPoolMeta:watchList()
    local list = {}
    for _, p in ipairs(self:allMerps()) do
        if p:__isselfselect() then
            list[#list + 1] = p
        end
    end
    return list
end

function DataPoolMeta:first()
    return self:allMerps()[1]
end

-- The current pool, or an empty one before the first login.
function currentPool()
    if type(datapool) == "table" and getmetatable(datapool) == DataPoolMeta then
        return datapool
    end
    return DataPoolMeta.new()
end

-- A product table still names a living product when its name can be read.
function merpAlive(p)
    return type(p) == "table" and p.__code ~= nil and p:__code() ~= nil
end
