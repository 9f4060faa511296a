-- The year-end summary by month, kept per department (or revenue group),
-- option flag, year and month, so that a monthly run recomputes only its own
-- month and any month whose charges changed since it was last computed.
-- Every insert into the charges notes the departments, revenue groups and
-- months it touched, with its transaction; a month's part is current while
-- every such note was already committed when the part was computed.

SET client_min_messages = warning;

\if :structure
CREATE TABLE IF NOT EXISTS billing.charge_changes (
    code            text NOT NULL,      -- a department, or a revenue group
    report_year     integer NOT NULL,
    mon             integer NOT NULL,
    xid             xid8 NOT NULL DEFAULT pg_current_xact_id()
);
CREATE INDEX IF NOT EXISTS charge_changes_key ON billing.charge_changes (code, report_year, mon);

CREATE TABLE IF NOT EXISTS reports.yearend_part_state (
    dept_code       text NOT NULL,
    option_flag     char(1) NOT NULL,
    report_year     integer NOT NULL,
    mon             integer NOT NULL,
    snap            pg_snapshot,        -- null: never computed
    PRIMARY KEY (dept_code, option_flag, report_year, mon)
);
CREATE TABLE IF NOT EXISTS reports.yearend_parts (
    dept_code       text NOT NULL,
    option_flag     char(1) NOT NULL,
    report_year     integer NOT NULL,
    mon             integer NOT NULL,
    revenue_code    text NOT NULL,
    quantity        numeric NOT NULL,
    hospital_fee    numeric NOT NULL,
    professional_fee numeric NOT NULL,
    PRIMARY KEY (dept_code, option_flag, report_year, mon, revenue_code)
);
\endif

CREATE OR REPLACE FUNCTION billing.charge_changes_note() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    INSERT INTO billing.charge_changes (code, report_year, mon)
    SELECT DISTINCT k.code, extract(year FROM n.business_date)::int, extract(month FROM n.business_date)::int
      FROM new_rows n
      LEFT JOIN billing.revenue_codes r ON r.revenue_code = n.revenue_code
     CROSS JOIN LATERAL (VALUES (n.dept_code), (r.report_group)) k(code)
     WHERE k.code IS NOT NULL;
    RETURN NULL;
END
$$;
-- Grouping of the codes decides what a flag-Y run takes: any change
-- outdates every part.
CREATE OR REPLACE FUNCTION billing.charge_changes_forget_all() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    DELETE FROM reports.yearend_part_state;
    DELETE FROM reports.yearend_parts;
    IF TG_TABLE_NAME = 'charges' THEN
        DELETE FROM billing.charge_changes;
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION billing.charge_changes_note() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.charge_changes_forget_all() FROM PUBLIC;

-- Every part is computed again by the next run that reads it: after the
-- charges were copied or loaded in a way the notes did not follow
-- (billing.rebuild_derived_data), or a step changed what a part holds.
CREATE OR REPLACE FUNCTION reports.yearend_parts_forget() RETURNS void
    LANGUAGE sql
    SET search_path = pg_catalog, reports
AS $$
    DELETE FROM reports.yearend_part_state;
    DELETE FROM reports.yearend_parts;
$$;
REVOKE ALL ON FUNCTION reports.yearend_parts_forget() FROM PUBLIC;

\if :structure
DROP TRIGGER IF EXISTS charges_note_changes ON billing.charges;
CREATE TRIGGER charges_note_changes AFTER INSERT ON billing.charges
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.charge_changes_note();
DROP TRIGGER IF EXISTS charges_forget_parts ON billing.charges;
CREATE TRIGGER charges_forget_parts AFTER TRUNCATE ON billing.charges
    FOR EACH STATEMENT EXECUTE FUNCTION billing.charge_changes_forget_all();
DROP TRIGGER IF EXISTS revenue_codes_forget_parts ON billing.revenue_codes;
CREATE TRIGGER revenue_codes_forget_parts AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON billing.revenue_codes
    FOR EACH STATEMENT EXECUTE FUNCTION billing.charge_changes_forget_all();
-- Bulk loads run with replication triggers off; these must fire all the same.
ALTER TABLE billing.charges ENABLE ALWAYS TRIGGER charges_note_changes;
ALTER TABLE billing.charges ENABLE ALWAYS TRIGGER charges_forget_parts;
ALTER TABLE billing.revenue_codes ENABLE ALWAYS TRIGGER revenue_codes_forget_parts;
\endif

-- One run at a time per department, flag and year, on its own parts.
CREATE OR REPLACE FUNCTION reports.lock_year_parts(p_code text, p_flag char, p_year integer)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports
AS $f$
BEGIN
    INSERT INTO reports.yearend_part_state (dept_code, option_flag, report_year, mon)
    SELECT p_code, p_flag, p_year, g FROM generate_series(1, 12) g
    ON CONFLICT DO NOTHING;
    PERFORM 1 FROM reports.yearend_part_state ps
      WHERE ps.dept_code = p_code AND ps.option_flag = p_flag AND ps.report_year = p_year
      ORDER BY ps.mon FOR UPDATE;
END
$f$;
REVOKE ALL ON FUNCTION reports.lock_year_parts(text, char, integer) FROM PUBLIC;

-- A month's part was just computed from what the snapshot s counts as
-- committed: it is current until a later change, and the notes it has seen
-- are of no more use.
CREATE OR REPLACE FUNCTION reports.year_part_kept(p_code text, p_flag char, p_year integer,
        p_mon integer, s pg_snapshot)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports, billing
AS $f$
DECLARE
    other pg_snapshot;
BEGIN
    UPDATE reports.yearend_part_state ps SET snap = s
     WHERE ps.dept_code = p_code AND ps.option_flag = p_flag AND ps.report_year = p_year AND ps.mon = p_mon;
    -- Notes every kept part of this month has seen go.
    SELECT ps.snap INTO other FROM reports.yearend_part_state ps
     WHERE ps.dept_code = p_code AND ps.option_flag <> p_flag AND ps.report_year = p_year AND ps.mon = p_mon;
    -- A run of the other flag may be clearing the same notes: skip
    -- those rather than wait for it; a later run clears what is left.
    DELETE FROM billing.charge_changes c
     WHERE c.ctid IN (SELECT n.ctid FROM billing.charge_changes n
                       WHERE n.code = p_code AND n.report_year = p_year AND n.mon = p_mon
                         AND pg_visible_in_snapshot(n.xid, s)
                         AND (other IS NULL OR pg_visible_in_snapshot(n.xid, other))
                         FOR UPDATE SKIP LOCKED);
END
$f$;
REVOKE ALL ON FUNCTION reports.year_part_kept(text, char, integer, integer, pg_snapshot) FROM PUBLIC;

-- The year's summary by revenue code and month for a department or group,
-- in the shape of reports.department_year: the months of the period (none
-- when it is null) and every month changed since its part was computed are
-- recomputed, the rest read as kept.
CREATE OR REPLACE FUNCTION reports.department_year_parts(p_code text, p_flag char, p_year integer,
        p_from date, p_to date)
    RETURNS TABLE (revenue_code text, mon integer, quantity numeric, hospital_fee numeric,
                   professional_fee numeric)
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports, billing
AS $f$
DECLARE
    m integer;
    st record;
    s pg_snapshot;
    first date;
BEGIN
    PERFORM reports.lock_year_parts(p_code, p_flag, p_year);

    FOR m IN 1..12 LOOP
        first := make_date(p_year, m, 1);
        SELECT ps.snap INTO st FROM reports.yearend_part_state ps
         WHERE ps.dept_code = p_code AND ps.option_flag = p_flag AND ps.report_year = p_year AND ps.mon = m;
        IF st.snap IS NOT NULL
           AND NOT coalesce(first <= p_to AND (first + interval '1 month')::date > p_from, false)
           AND NOT EXISTS (SELECT 1 FROM billing.charge_changes c
                            WHERE c.code = p_code AND c.report_year = p_year AND c.mon = m
                              AND NOT pg_visible_in_snapshot(c.xid, st.snap)) THEN
            CONTINUE;
        END IF;
        -- Taken before the month is read: whatever it counts as committed,
        -- the reading below sees.
        s := pg_current_snapshot();
        DELETE FROM reports.yearend_parts yp
         WHERE yp.dept_code = p_code AND yp.option_flag = p_flag AND yp.report_year = p_year AND yp.mon = m;
        INSERT INTO reports.yearend_parts
        SELECT p_code, p_flag, p_year, m, dc.revenue_code, sum(dc.quantity), sum(dc.hospital_fee),
               sum(dc.professional_fee)
          FROM reports.department_charges(p_code, p_flag, first,
                                          (first + interval '1 month - 1 day')::date) dc
         GROUP BY dc.revenue_code;
        PERFORM reports.year_part_kept(p_code, p_flag, p_year, m, s);
    END LOOP;

    RETURN QUERY
    SELECT yp.revenue_code, yp.mon, yp.quantity, yp.hospital_fee, yp.professional_fee
      FROM reports.yearend_parts yp
     WHERE yp.dept_code = p_code AND yp.option_flag = p_flag AND yp.report_year = p_year;
END
$f$;
REVOKE ALL ON FUNCTION reports.department_year_parts(text, char, integer, date, date) FROM PUBLIC;
