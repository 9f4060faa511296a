-- A charge is reversed at most once, also when two reversals are entered
-- at the same moment: the plain index on the reversed charge becomes unique.
DROP INDEX IF EXISTS billing.charges_reverses;
CREATE UNIQUE INDEX IF NOT EXISTS charges_reversed_once ON billing.charges (reverses_charge_id)
    WHERE reverses_charge_id IS NOT NULL;
