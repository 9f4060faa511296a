-- What every recompute shares: the run keys that make two runs of the same
-- key follow each other, and the checks of the arguments typed by users.

SET client_min_messages = warning;

-- One row per run key in use.  A run locks its key's row for the rest of
-- its transaction.  Only the owner can read or lock these rows, so nobody
-- outside the module can hold a key and stall a report (advisory locks can
-- be taken by any log-in of the database).  A key unused for a day is
-- removed by a later run, so the table holds about a day's keys.
\if :structure
CREATE TABLE IF NOT EXISTS reports.run_keys (
    run_key     text PRIMARY KEY,
    first_used  timestamptz NOT NULL DEFAULT now(),
    last_used   timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON reports.run_keys FROM PUBLIC;

-- How long a run waits for a key held by another run before it gives up,
-- and how long a transaction holding a key may sit idle before the server
-- ends its session (a member who runs a report inside a transaction of his
-- own and leaves it open would otherwise hold the key for ever).  One row;
-- the owner may change it.
CREATE TABLE IF NOT EXISTS reports.run_settings (
    one_row         boolean PRIMARY KEY DEFAULT true CHECK (one_row),
    key_wait        interval NOT NULL DEFAULT '20 seconds'
                    CHECK (key_wait BETWEEN '100 milliseconds' AND '10 minutes'),
    key_idle        interval NOT NULL DEFAULT '1 minute'
                    CHECK (key_idle BETWEEN '1 second' AND '1 hour')
);
INSERT INTO reports.run_settings DEFAULT VALUES ON CONFLICT DO NOTHING;
\endif
REVOKE ALL ON reports.run_settings FROM PUBLIC;

-- Takes the key for the rest of the transaction, waiting at most key_wait
-- for a run that holds it.  The SET clause keeps the wait limit to this
-- function: the caller's own statements are not cut short by it.  The idle
-- limit is the transaction's own (set_config local), and ends with it.
CREATE OR REPLACE FUNCTION reports.take_run_key(p_key text)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
    SET lock_timeout = 0
AS $$
DECLARE
    s reports.run_settings;
    idle bigint;
BEGIN
    SELECT * INTO s FROM reports.run_settings;
    s.key_wait := coalesce(s.key_wait, interval '20 seconds');
    idle := (extract(epoch FROM coalesce(s.key_idle, interval '1 minute')) * 1000)::bigint;
    PERFORM set_config('lock_timeout', (extract(epoch FROM s.key_wait) * 1000)::bigint::text, true);
    BEGIN
        -- A key used for the first time is inserted; a second run inserting
        -- the same new key waits for the first one's transaction.  A used
        -- key's row is locked by the update.
        INSERT INTO reports.run_keys AS k (run_key) VALUES (p_key)
            ON CONFLICT (run_key) DO UPDATE SET last_used = now();
    EXCEPTION WHEN lock_not_available THEN
        RAISE EXCEPTION 'Another run of this report is in progress; try again in a moment'
            USING ERRCODE = 'lock_not_available';
    END;
    IF (SELECT setting::bigint NOT BETWEEN 1 AND idle FROM pg_settings
         WHERE name = 'idle_in_transaction_session_timeout') THEN
        PERFORM set_config('idle_in_transaction_session_timeout', idle::text, true);
    END IF;
    -- Keys nobody used for a day go; one held by a run is passed over.
    DELETE FROM reports.run_keys
     WHERE run_key IN (SELECT o.run_key FROM reports.run_keys o
                        WHERE o.last_used < now() - interval '1 day'
                        ORDER BY o.last_used LIMIT 100 FOR UPDATE SKIP LOCKED);
END
$$;
REVOKE ALL ON FUNCTION reports.take_run_key(text) FROM PUBLIC;

-- The option flag of a departmental run: Y or N, in either case, blanks
-- around it ignored.
CREATE OR REPLACE FUNCTION reports.option_flag(p_flag text)
    RETURNS char
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog
AS $$
BEGIN
    IF p_flag IS NULL OR upper(btrim(p_flag)) NOT IN ('Y', 'N') THEN
        RAISE EXCEPTION 'The option flag "%" is neither Y nor N', coalesce(p_flag, '')
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN upper(btrim(p_flag));
END
$$;
REVOKE ALL ON FUNCTION reports.option_flag(text) FROM PUBLIC;

-- A department or revenue group code as the report tables keep it: without
-- surrounding blanks, in capitals.  The templates read it the same way.
CREATE OR REPLACE FUNCTION reports.department_code(p_code text)
    RETURNS text
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog
AS $$
DECLARE
    code text := upper(btrim(coalesce(p_code, '')));
BEGIN
    IF code = '' THEN
        RAISE EXCEPTION 'The department code is missing: choose a department first'
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF length(code) > 20 THEN
        RAISE EXCEPTION 'The department code "%" is too long: a code has at most 20 characters', p_code
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN code;
END
$$;
REVOKE ALL ON FUNCTION reports.department_code(text) FROM PUBLIC;

-- An accounting period number: a whole number that fits a period number
-- (whether that period exists is for the caller to say).
CREATE OR REPLACE FUNCTION reports.period_number(p_period numeric)
    RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog
AS $$
BEGIN
    IF p_period IS NULL OR p_period <> trunc(p_period) OR abs(p_period) > 2147483647 THEN
        RAISE EXCEPTION 'The accounting period "%" is not a period number: choose a period from the list',
            coalesce(p_period::text, '') USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN p_period::integer;
END
$$;
REVOKE ALL ON FUNCTION reports.period_number(numeric) FROM PUBLIC;
