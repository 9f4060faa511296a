-- The rules that keep money rows: never changed, never emptied, reversed at
-- most once and only by their exact opposite.  The triggers fire whatever
-- the session's replication role, so a session in replica mode cannot skip
-- them either.

SET client_min_messages = warning;

CREATE OR REPLACE FUNCTION billing.refuse_truncate() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog
AS $$
BEGIN
    RAISE EXCEPTION '% rows are never deleted; enter reversals instead', TG_TABLE_NAME
        USING ERRCODE = 'restrict_violation';
END
$$;

-- A reversal names a row of the same table that no other row reverses yet,
-- and mirrors it: the same patient, stay or visit, account, bill (or
-- invoice), department and codes, with the opposite amounts and quantity.
-- Anything else would move money between patients, bills or departments.
CREATE OR REPLACE FUNCTION billing.check_reversal() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    ok boolean;
    taken boolean;
    target bigint;
BEGIN
    CASE TG_TABLE_NAME
    WHEN 'charges' THEN
        target := NEW.reverses_charge_id;
        IF target IS NULL THEN RETURN NEW; END IF;
        SELECT c.hospital_fee = -NEW.hospital_fee AND c.professional_fee = -NEW.professional_fee
               AND c.quantity = -NEW.quantity
               AND (c.patient_type, c.patient_id, c.admission_id, c.visit_id, c.account_id, c.bill_id,
                    c.dept_code, c.revenue_code, c.package_code, c.doctor_id)
                   IS NOT DISTINCT FROM
                   (NEW.patient_type, NEW.patient_id, NEW.admission_id, NEW.visit_id, NEW.account_id,
                    NEW.bill_id, NEW.dept_code, NEW.revenue_code, NEW.package_code, NEW.doctor_id) INTO ok
          FROM billing.charges c WHERE c.charge_id = target;
    WHEN 'receipts' THEN
        target := NEW.reverses_receipt_id;
        IF target IS NULL THEN RETURN NEW; END IF;
        SELECT r.amount = -NEW.amount
               AND (r.account_id, r.dept_code, r.section, r.payer, r.pay_mode)
                   IS NOT DISTINCT FROM (NEW.account_id, NEW.dept_code, NEW.section, NEW.payer, NEW.pay_mode)
          INTO ok FROM billing.receipts r WHERE r.receipt_id = target;
    WHEN 'ar_ledger' THEN
        target := NEW.reverses_entry_id;
        IF target IS NULL THEN RETURN NEW; END IF;
        SELECT l.hospital_amount = -NEW.hospital_amount AND l.professional_amount = -NEW.professional_amount
               AND (l.bill_id, l.kind, l.adj_type) IS NOT DISTINCT FROM (NEW.bill_id, NEW.kind, NEW.adj_type)
               -- a payment's reversal names its receipt or the receipt that cancels it
               AND (NEW.receipt_id IS NOT DISTINCT FROM l.receipt_id
                    OR EXISTS (SELECT 1 FROM billing.receipts r
                                WHERE r.receipt_id = NEW.receipt_id AND r.reverses_receipt_id = l.receipt_id))
          INTO ok FROM billing.ar_ledger l WHERE l.entry_id = target;
    WHEN 'ap_ledger' THEN
        target := NEW.reverses_entry_id;
        IF target IS NULL THEN RETURN NEW; END IF;
        SELECT l.amount = -NEW.amount AND l.payable_id = NEW.payable_id AND l.kind = NEW.kind INTO ok
          FROM billing.ap_ledger l WHERE l.entry_id = target;
    END CASE;
    -- A missing row is left to the foreign key, which names it.
    IF ok IS NULL THEN
        RETURN NEW;
    END IF;
    EXECUTE format('SELECT EXISTS (SELECT 1 FROM billing.%I WHERE %I = $1)', TG_TABLE_NAME,
                   CASE TG_TABLE_NAME WHEN 'charges' THEN 'reverses_charge_id'
                                      WHEN 'receipts' THEN 'reverses_receipt_id'
                                      ELSE 'reverses_entry_id' END)
        INTO taken USING target;
    IF taken THEN
        RAISE EXCEPTION '% row % is already reversed; a row is reversed once', TG_TABLE_NAME, target
            USING ERRCODE = 'unique_violation';
    END IF;
    IF NOT ok THEN
        RAISE EXCEPTION 'A reversal of % row % must mirror it: the same bill, patient, account, department and codes, with exactly its opposite amounts',
            TG_TABLE_NAME, target USING ERRCODE = 'check_violation';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION billing.refuse_truncate(), billing.check_reversal() FROM PUBLIC;

-- Switches the guards of the money tables off (only the owner may, and only
-- for the transaction that reloads the whole data set, as the demo
-- generator does) and on again; on, they fire in every replication role.
CREATE OR REPLACE FUNCTION billing.set_money_guards(p_on boolean)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, billing
AS $f$
DECLARE
    t text;
    g text;
BEGIN
    FOREACH t IN ARRAY ARRAY['charges', 'ar_ledger', 'receipts', 'ap_ledger', 'gl_entries'] LOOP
        FOREACH g IN ARRAY ARRAY['_no_change', '_no_truncate', '_reversal'] LOOP
            CONTINUE WHEN t = 'gl_entries' AND g = '_reversal';
            EXECUTE format('ALTER TABLE billing.%I %s TRIGGER %I', t,
                           CASE WHEN p_on THEN 'ENABLE ALWAYS' ELSE 'DISABLE' END, t || g);
        END LOOP;
    END LOOP;
END
$f$;
REVOKE ALL ON FUNCTION billing.set_money_guards(boolean) FROM PUBLIC;

\if :structure
DO $$
DECLARE
    t text;
    c text;
BEGIN
    FOREACH t IN ARRAY ARRAY['charges', 'ar_ledger', 'receipts', 'ap_ledger', 'gl_entries'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = t || '_no_truncate') THEN
            EXECUTE format('CREATE TRIGGER %I BEFORE TRUNCATE ON billing.%I
                            FOR EACH STATEMENT EXECUTE FUNCTION billing.refuse_truncate()',
                           t || '_no_truncate', t);
        END IF;
        c := CASE t WHEN 'charges' THEN 'reverses_charge_id' WHEN 'receipts' THEN 'reverses_receipt_id'
                    WHEN 'gl_entries' THEN NULL ELSE 'reverses_entry_id' END;
        IF c IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = t || '_reversal') THEN
            EXECUTE format('CREATE TRIGGER %I BEFORE INSERT ON billing.%I FOR EACH ROW
                            WHEN (NEW.%I IS NOT NULL) EXECUTE FUNCTION billing.check_reversal()',
                           t || '_reversal', t, c);
        END IF;
    END LOOP;
END
$$;
DO $$ BEGIN PERFORM billing.set_money_guards(true); END $$;

-- At most one reversal per row, also when two are entered at the same moment.
CREATE UNIQUE INDEX IF NOT EXISTS charges_reversed_once ON billing.charges (reverses_charge_id)
    WHERE reverses_charge_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS receipts_reversed_once ON billing.receipts (reverses_receipt_id)
    WHERE reverses_receipt_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS ar_ledger_reversed_once ON billing.ar_ledger (reverses_entry_id)
    WHERE reverses_entry_id IS NOT NULL;
CREATE UNIQUE INDEX IF NOT EXISTS ap_ledger_reversed_once ON billing.ap_ledger (reverses_entry_id)
    WHERE reverses_entry_id IS NOT NULL;
\endif
