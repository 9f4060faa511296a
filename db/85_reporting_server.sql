-- A reporting server: a database fed by logical replication from the
-- hospital's live database.  The hospital's rows arrive read-only; the
-- module's own tables (reports.*, and what it derives in billing) stay local
-- and writable.  The same files make both sides; the set-up command creates
-- the publication on the live side and the subscription on the reporting
-- side, and this file sets the triggers of the replicated tables for the
-- side it runs on (and again on every set-up).

SET client_min_messages = warning;

-- The publication's name on the live server and the subscription's on a
-- reporting server.
CREATE OR REPLACE FUNCTION reports.publication_name() RETURNS text
    LANGUAGE sql IMMUTABLE
AS $$ SELECT 'pelmar_reports'::text $$;

-- The data contract: what the module reads from the hospital's database,
-- table by table; columns null means every column.  Everything else
-- (billing.ar_bill_balances, billing.charge_changes, billing.tbrepaging and
-- the reports schema) is derived or written by the module on each side.
CREATE OR REPLACE FUNCTION reports.published_tables()
    RETURNS TABLE (table_name text, columns text[])
    LANGUAGE sql IMMUTABLE
AS $$
    VALUES ('patient_data.tbhospitalinfo', NULL::text[]),
           -- the middle name is never printed: it stays on the live server;
           -- the senior citizen card number picks and heads the senior
           -- citizens' income report
           ('patient_data.patients', ARRAY['patient_id', 'hospital_no', 'last_name', 'first_name', 'sex',
                                           'birth_date', 'civil_status', 'address', 'city', 'registered_on',
                                           'senior_id']),
           ('patient_data.doctors', NULL),
           ('patient_data.stations', NULL),
           ('patient_data.rooms', NULL),
           ('patient_data.beds', NULL),
           ('patient_data.admissions', NULL),
           ('patient_data.bed_stays', NULL),
           ('patient_data.opd_visits', NULL),
           ('billing.departments', NULL),
           ('billing.revenue_codes', NULL),
           ('billing.packages', NULL),
           ('billing.package_items', NULL),
           ('billing.account_classes', NULL),
           ('billing.accounts', NULL),
           ('billing.bills', NULL),
           ('billing.charges', NULL),
           ('billing.adjustment_types', NULL),
           ('billing.receipts', NULL),
           ('billing.ar_ledger', NULL),
           ('billing.payables', NULL),
           ('billing.ap_ledger', NULL),
           ('billing.gl_accounts', NULL),
           ('billing.accounting_periods', NULL),
           ('billing.gl_entries', NULL)
$$;

-- The statement that makes the live side's publication what the contract
-- says (CREATE, or ALTER ... SET on a re-run).
CREATE OR REPLACE FUNCTION reports.publication_statement()
    RETURNS text
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT format('%s PUBLICATION %I %s TABLE %s',
                  CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_publication p
                                     WHERE p.pubname = reports.publication_name())
                       THEN 'ALTER' ELSE 'CREATE' END,
                  reports.publication_name(),
                  CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_publication p
                                     WHERE p.pubname = reports.publication_name())
                       THEN 'SET' ELSE 'FOR' END,
                  string_agg(format('%s%s', t.table_name::regclass,
                                    CASE WHEN t.columns IS NULL THEN ''
                                         ELSE format(' (%s)', (SELECT string_agg(quote_ident(c), ', ')
                                                                 FROM unnest(t.columns) c)) END),
                             ', ' ORDER BY t.table_name))
      FROM reports.published_tables() t
$$;

-- Whether this database is a reporting server: it subscribes to a live one.
CREATE OR REPLACE FUNCTION reports.is_reporting_server() RETURNS boolean
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_subscription s
                    JOIN pg_catalog.pg_database d ON d.oid = s.subdbid
                   WHERE d.datname = pg_catalog.current_database()
                     AND s.subname = reports.publication_name())
$$;

-- Row-level forms of the statement triggers that keep derived data: the
-- apply of replicated rows fires row triggers only.  On the live server
-- they stay off (the statement triggers keep the same data there).
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_add_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    INSERT INTO billing.ar_bill_balances AS o (bill_id, balance, last_entry_date, account_id, patient_id,
                                               bill_no, bill_date, patient_name)
    SELECT NEW.bill_id, NEW.amount, NEW.entry_date, b.account_id, b.patient_id, b.bill_no, b.bill_date,
           billing.ar_patient_name(p.last_name, p.first_name)
      FROM billing.bills b
      LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id
     WHERE b.bill_id = NEW.bill_id
    ON CONFLICT (bill_id) DO UPDATE
       SET balance = o.balance + excluded.balance,
           last_entry_date = greatest(o.last_entry_date, excluded.last_entry_date);
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_bill_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    UPDATE billing.ar_bill_balances o
       SET account_id = NEW.account_id, patient_id = NEW.patient_id, bill_no = NEW.bill_no,
           bill_date = NEW.bill_date,
           patient_name = coalesce((SELECT billing.ar_patient_name(p.last_name, p.first_name)
                                      FROM patient_data.patients p WHERE p.patient_id = NEW.patient_id), '')
     WHERE o.bill_id = NEW.bill_id
       AND (o.account_id, o.patient_id, o.bill_no, o.bill_date)
           IS DISTINCT FROM (NEW.account_id, NEW.patient_id, NEW.bill_no, NEW.bill_date);
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_bill_balances_patient_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    UPDATE billing.ar_bill_balances o
       SET patient_name = billing.ar_patient_name(NEW.last_name, NEW.first_name)
     WHERE o.patient_id = NEW.patient_id
       AND o.patient_name <> billing.ar_patient_name(NEW.last_name, NEW.first_name);
    RETURN NULL;
END
$$;
-- One note per key and transaction, as the statement form makes.
CREATE OR REPLACE FUNCTION billing.charge_changes_note_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    INSERT INTO billing.charge_changes (code, report_year, mon)
    SELECT DISTINCT k.code, extract(year FROM NEW.business_date)::int, extract(month FROM NEW.business_date)::int
      FROM (VALUES (NEW.dept_code),
                   ((SELECT r.report_group FROM billing.revenue_codes r
                      WHERE r.revenue_code = NEW.revenue_code))) k(code)
     WHERE k.code IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM billing.charge_changes c
                        WHERE c.code = k.code AND c.report_year = extract(year FROM NEW.business_date)::int
                          AND c.mon = extract(month FROM NEW.business_date)::int
                          AND c.xid = pg_current_xact_id());
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_balances_add_row(), billing.ar_bill_balances_bill_row(),
    billing.ar_bill_balances_patient_row(), billing.charge_changes_note_row() FROM PUBLIC;

\if :structure
DROP TRIGGER IF EXISTS ar_ledger_bill_balances_row ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_bill_balances_row AFTER INSERT ON billing.ar_ledger
    FOR EACH ROW EXECUTE FUNCTION billing.ar_bill_balances_add_row();
DROP TRIGGER IF EXISTS bills_bill_balances_row ON billing.bills;
CREATE TRIGGER bills_bill_balances_row AFTER UPDATE ON billing.bills
    FOR EACH ROW EXECUTE FUNCTION billing.ar_bill_balances_bill_row();
DROP TRIGGER IF EXISTS patients_bill_balances_row ON patient_data.patients;
CREATE TRIGGER patients_bill_balances_row AFTER UPDATE ON patient_data.patients
    FOR EACH ROW EXECUTE FUNCTION billing.ar_bill_balances_patient_row();
DROP TRIGGER IF EXISTS charges_note_changes_row ON billing.charges;
CREATE TRIGGER charges_note_changes_row AFTER INSERT ON billing.charges
    FOR EACH ROW EXECUTE FUNCTION billing.charge_changes_note_row();
\endif

-- The month-end balances, row by row: a ledger row dated on or before the
-- last kept month-end adds to that month-end and every later one; a bill's
-- or patient's change follows into them.  Named after the balance rows'
-- forms, so those fire first, as the statement triggers do.
CREATE OR REPLACE FUNCTION billing.ar_month_balances_add_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
DECLARE
    last_kept date;
BEGIN
    SELECT s.last_month_end INTO last_kept FROM billing.ar_month_state s FOR SHARE;
    IF last_kept IS NULL OR NEW.entry_date > last_kept THEN
        RETURN NULL;
    END IF;
    INSERT INTO billing.ar_month_balances AS o (month_end, bill_id, balance, account_id, bill_no, bill_date,
                                                patient_name)
    SELECT e.month_end, NEW.bill_id, NEW.amount, b.account_id, b.bill_no, b.bill_date, b.patient_name
      FROM billing.ar_month_ends e
      JOIN billing.ar_bill_balances b ON b.bill_id = NEW.bill_id
     WHERE e.month_end >= NEW.entry_date
     ORDER BY e.month_end
    ON CONFLICT (month_end, bill_id) DO UPDATE SET balance = o.balance + excluded.balance;
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_month_balances_bill_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    PERFORM billing.ar_month_balances_follow(ARRAY[NEW.bill_id]);
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_month_balances_patient_row() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    PERFORM billing.ar_month_balances_follow(ARRAY(SELECT b.bill_id FROM billing.ar_bill_balances b
                                                    WHERE b.patient_id = NEW.patient_id));
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_month_balances_add_row(), billing.ar_month_balances_bill_row(),
    billing.ar_month_balances_patient_row() FROM PUBLIC;

\if :structure
DROP TRIGGER IF EXISTS ar_ledger_month_balances_row ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_month_balances_row AFTER INSERT ON billing.ar_ledger
    FOR EACH ROW EXECUTE FUNCTION billing.ar_month_balances_add_row();
DROP TRIGGER IF EXISTS bills_month_balances_row ON billing.bills;
CREATE TRIGGER bills_month_balances_row AFTER UPDATE ON billing.bills
    FOR EACH ROW EXECUTE FUNCTION billing.ar_month_balances_bill_row();
DROP TRIGGER IF EXISTS patients_month_balances_row ON patient_data.patients;
CREATE TRIGGER patients_month_balances_row AFTER UPDATE ON patient_data.patients
    FOR EACH ROW EXECUTE FUNCTION billing.ar_month_balances_patient_row();
\endif

-- Sets every trigger of the replicated tables for this side.  On the live
-- server (or a single server) the row-level forms are off.  On a reporting
-- server:
--   * the money rows' guards fire for local sessions only: the live server
--     enforced them before the row was sent, and nothing on the reporting
--     server may change those rows;
--   * a statement trigger that keeps derived data fires only in the
--     initial copy (which runs as a replica), and its row-level form
--     (named <trigger>_row) fires for every replicated or local row once
--     every table is copied (before that the copy's own rows would be
--     counted twice; the set-up runs these files again when the copy is
--     done, and the derived data is built afresh as they are turned on);
--   * a statement trigger without transition tables gets a row-level form
--     calling the same function;
--   * every other trigger (truncate triggers, row triggers) fires always.
-- A statement trigger over a transition table with no row-level form is
-- refused here: its data would go stale on the reporting server.  A trigger
-- already in its mode is left alone (setting it would lock its table).
CREATE OR REPLACE FUNCTION reports.set_replicated_triggers()
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, pg_temp
AS $f$
DECLARE
    reporting boolean := reports.is_reporting_server();
    copied boolean;
    r record;
    mode text;
BEGIN
    -- Every table of the subscription is copied and streaming.
    SELECT NOT EXISTS (SELECT 1 FROM pg_catalog.pg_subscription_rel sr
                         JOIN pg_catalog.pg_subscription s ON s.oid = sr.srsubid
                        WHERE s.subname = reports.publication_name() AND sr.srsubstate <> 'r')
      INTO copied;

    -- Row-level forms of statement triggers without transition tables.
    FOR r IN SELECT t.tgname, t.tgrelid::regclass AS rel, t.tgfoid::regproc AS fn, t.tgtype
               FROM pg_catalog.pg_trigger t
               JOIN reports.published_tables() p ON p.table_name::regclass = t.tgrelid
              WHERE NOT t.tgisinternal AND t.tgtype & 1 = 0          -- statement level
                AND t.tgtype & 28 <> 0                            -- insert, delete or update
                AND t.tgnewtable IS NULL AND t.tgoldtable IS NULL AND t.tgnargs = 0
                AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_trigger c
                                 WHERE c.tgrelid = t.tgrelid AND c.tgname = t.tgname || '_row') LOOP
        EXECUTE format('CREATE TRIGGER %I %s %s ON %s FOR EACH ROW EXECUTE FUNCTION %s()',
                       r.tgname || '_row',
                       CASE WHEN r.tgtype & 2 <> 0 THEN 'BEFORE' ELSE 'AFTER' END,
                       array_to_string(ARRAY[CASE WHEN r.tgtype & 4 <> 0 THEN 'INSERT' END,
                                             CASE WHEN r.tgtype & 8 <> 0 THEN 'DELETE' END,
                                             CASE WHEN r.tgtype & 16 <> 0 THEN 'UPDATE' END], ' OR '),
                       r.rel, r.fn);
    END LOOP;

    -- The row-level forms start keeping the derived data once the copy is
    -- done: it is built from the copied rows (and those applied since, which
    -- no trigger counted) in this transaction, before they are turned on.
    -- They stay on from then, so a later set-up builds nothing.
    IF reporting AND copied AND EXISTS (
            SELECT 1 FROM pg_catalog.pg_trigger t
              JOIN reports.published_tables() p ON p.table_name::regclass = t.tgrelid
             WHERE NOT t.tgisinternal AND t.tgenabled <> 'A'
               AND EXISTS (SELECT 1 FROM pg_catalog.pg_trigger s
                            WHERE s.tgrelid = t.tgrelid AND s.tgname || '_row' = t.tgname
                              AND s.tgtype & 1 = 0)) THEN
        PERFORM billing.rebuild_derived_data();
    END IF;

    FOR r IN SELECT t.tgname, t.tgrelid::regclass AS rel, t.tgtype, t.tgnewtable, t.tgoldtable, t.tgenabled,
                    t.tgfoid IN ('billing.refuse_change()'::regprocedure, 'billing.refuse_truncate()'::regprocedure,
                                 'billing.check_reversal()'::regprocedure) AS guard,
                    EXISTS (SELECT 1 FROM pg_catalog.pg_trigger c
                             WHERE c.tgrelid = t.tgrelid AND c.tgname = t.tgname || '_row') AS has_row_form,
                    EXISTS (SELECT 1 FROM pg_catalog.pg_trigger s
                             WHERE s.tgrelid = t.tgrelid AND s.tgname || '_row' = t.tgname
                               AND s.tgtype & 1 = 0) AS row_form
               FROM pg_catalog.pg_trigger t
               JOIN reports.published_tables() p ON p.table_name::regclass = t.tgrelid
              WHERE NOT t.tgisinternal
              ORDER BY t.tgrelid, t.tgname LOOP
        IF NOT reporting THEN
            -- The live side: only the row-level forms change, the files
            -- that make the other triggers set their modes.
            CONTINUE WHEN NOT r.row_form;
            mode := 'DISABLE';
        ELSIF r.guard THEN
            mode := 'ENABLE';
        ELSIF r.row_form THEN
            mode := CASE WHEN copied THEN 'ENABLE ALWAYS' ELSE 'DISABLE' END;
        ELSIF r.tgtype & 1 = 0 AND r.tgtype & 28 <> 0 THEN
            IF NOT r.has_row_form THEN
                RAISE EXCEPTION 'trigger % on % keeps data from a statement''s rows; a reporting server applies rows one by one and needs its row-level form %',
                    r.tgname, r.rel, r.tgname || '_row';
            END IF;
            -- A statement trigger that also fires on TRUNCATE keeps firing
            -- for the replicated truncate.
            mode := 'ENABLE REPLICA';
        ELSE
            mode := 'ENABLE ALWAYS';
        END IF;
        CONTINUE WHEN r.tgenabled = CASE mode WHEN 'DISABLE' THEN 'D' WHEN 'ENABLE' THEN 'O'
                                              WHEN 'ENABLE REPLICA' THEN 'R' ELSE 'A' END;
        EXECUTE format('ALTER TABLE %s %s TRIGGER %I', r.rel, mode, r.tgname);
    END LOOP;
END
$f$;
REVOKE ALL ON FUNCTION reports.set_replicated_triggers() FROM PUBLIC;
DO $$ BEGIN PERFORM reports.set_replicated_triggers(); END $$;

-- How fresh a reporting server's data is: every change the live server
-- committed before as_of has been received and applied.  It is the time
-- at which the live server's sender last said it had sent everything (it
-- says so right after each change it sends), so it is the time of the last
-- change received, and it stays there while the live server is idle.
-- Null as_of on a single server (its data is live).
CREATE OR REPLACE FUNCTION reports.replication_status(
    OUT reporting boolean, OUT as_of timestamptz, OUT problem text)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, pg_temp
AS $f$
DECLARE
    s record;
    copying integer;
BEGIN
    reporting := reports.is_reporting_server();
    IF NOT reporting THEN
        RETURN;
    END IF;
    SELECT u.subenabled, w.pid, w.latest_end_time INTO s
      FROM pg_catalog.pg_subscription u
      JOIN pg_catalog.pg_database d ON d.oid = u.subdbid AND d.datname = pg_catalog.current_database()
      LEFT JOIN pg_catalog.pg_stat_subscription w ON w.subid = u.oid AND w.relid IS NULL
     WHERE u.subname = reports.publication_name();
    as_of := s.latest_end_time;
    SELECT count(*) INTO copying
      FROM pg_catalog.pg_subscription_rel sr
      JOIN pg_catalog.pg_subscription u ON u.oid = sr.srsubid
     WHERE u.subname = reports.publication_name() AND sr.srsubstate <> 'r';
    problem := CASE
        WHEN NOT s.subenabled THEN 'the subscription to the live server is disabled'
        WHEN s.pid IS NULL THEN 'the reporting server is not receiving from the live server (see its log)'
        WHEN copying > 0 THEN format('the first copy of %s tables from the live server is not finished', copying)
        WHEN s.latest_end_time IS NULL THEN 'nothing has been received from the live server yet'
    END;
END
$f$;
-- The time of the last change received, null on a single server.
CREATE OR REPLACE FUNCTION reports.data_as_of() RETURNS timestamptz
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
AS $$ SELECT s.as_of FROM reports.replication_status() s $$;
